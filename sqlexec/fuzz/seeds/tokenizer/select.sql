SELECT "tan_id", 'it''s' FROM zkknaplo.tanusitvany WHERE a >= 10; -- comment
/* block */ INSERT INTO t VALUES (1, 'x');
