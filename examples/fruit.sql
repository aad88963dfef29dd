-- The table of the first programs (examples/odbc/fruit.c, examples/esql/stock.c), which
-- scripts/example.sh gives the SQL test server to run on its new database.
CREATE TABLE fruit (id INTEGER PRIMARY KEY, name VARCHAR(20), stock INTEGER);
INSERT INTO fruit VALUES (1, 'apple', 120);
INSERT INTO fruit VALUES (2, 'banana', 75);
INSERT INTO fruit VALUES (3, 'cherry', 300);
