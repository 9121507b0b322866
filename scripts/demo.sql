-- The partner types of the demo database, a new one added and taken back.
DESCRIBE partnertipus;
INSERT INTO partnertipus (pat_id, pat_nev) VALUES ('4', 'Bemutató');
SELECT pat_id, pat_nev FROM partnertipus ORDER BY pat_nev;
ROLLBACK;
SELECT pat_id, pat_nev FROM partnertipus WHERE pat_id = '4';
