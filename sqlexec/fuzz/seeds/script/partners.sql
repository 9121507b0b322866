-- The partners of the demo database with their type, by name.
DESCRIBE partnertipus;
SELECT par_nev, pat_nev FROM partner, partnertipus
  WHERE partnertipus.pat_id = partner.pat_id ORDER BY par_nev;
-- A partner type added, seen, and taken back: the demo data stays as it was.
INSERT INTO partnertipus (pat_id, pat_nev) VALUES ('4', 'Bemutató');
SELECT pat_id, pat_nev FROM partnertipus WHERE pat_id = '4';
ROLLBACK;
SELECT pat_id, pat_nev FROM partnertipus WHERE pat_id = '4';
