SELECT nincs FROM sehol;
INSERT INTO partnertipus (pat_id) VALUES ('1', '2');
UPDATE partnertipus pat_nev = 'x';
DELETE partnertipus;
GRANT NOTHING TO nobody;
SELECT * FROM partnertipus WHERE pat_id = ;
