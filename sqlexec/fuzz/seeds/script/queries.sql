DESCRIBE tanusitvany;
SELECT tan_id, tan_kiallitas FROM tanusitvany WHERE tan_kiallitas > 20200101 AND tan_id <> 'x' ORDER BY tan_kiallitas;
SELECT par_nev, cim_telepules FROM partner, cimek WHERE partner.cim_id = cimek.cim_id;
SELECT * FROM zkknaplo.szolg_hasz;
