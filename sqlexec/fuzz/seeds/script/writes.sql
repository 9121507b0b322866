INSERT INTO partnertipus (pat_id, pat_nev) VALUES ('7', 'Fuvarozó');
UPDATE partnertipus SET pat_nev = 'Szállító' WHERE pat_id = '7';
SELECT * FROM partnertipus WHERE pat_id >= '1' ORDER BY pat_nev;
COMMIT;
DELETE FROM partnertipus WHERE pat_id = '7';
INSERT INTO cimek (cim_id, cim_irszam, cim_telepules) VALUES ('99', '1011', 'Budapest');
ROLLBACK;
SELECT cim_id, cim_telepules FROM cimek;
