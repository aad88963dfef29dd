-- The database of the kit's main job (scripts/kit_job.sh), made by the SQL test server on
-- a new database: 15,000 orders with 1 to 7 line items each (60,003 in all) and 300
-- HISTORY rows, every value computed from its row number, so each run starts from the
-- same data. history.keys lists the keys of the 300 HISTORY rows; delete.keys lists
-- 10,500 existing order keys (those whose last digit is 1 to 7): one full batch of the
-- delete refresh function and a remainder of 500.

CREATE TABLE ORDERS (
    O_ORDERKEY      BIGINT PRIMARY KEY,
    O_CUSTKEY       INTEGER,
    O_ORDERSTATUS   CHAR(1),
    O_TOTALPRICE    DOUBLE,
    O_ORDERDATE     DATE,
    O_ORDERPRIORITY CHAR(15),
    O_CLERK         CHAR(15),
    O_SHIPPRIORITY  INTEGER,
    O_COMMENT       VARCHAR(79));

CREATE TABLE LINEITEM (
    L_ORDERKEY      BIGINT,
    L_PARTKEY       INTEGER,
    L_SUPPKEY       INTEGER,
    L_LINENUMBER    INTEGER,
    L_QUANTITY      DOUBLE,
    L_EXTENDEDPRICE DOUBLE,
    L_DISCOUNT      DOUBLE,
    L_TAX           DOUBLE,
    L_RETURNFLAG    CHAR(1),
    L_LINESTATUS    CHAR(1),
    L_SHIPDATE      DATE,
    L_COMMITDATE    DATE,
    L_RECEIPTDATE   DATE,
    L_SHIPINSTRUCT  CHAR(25),
    L_SHIPMODE      CHAR(10),
    L_COMMENT       VARCHAR(44),
    PRIMARY KEY (L_ORDERKEY, L_LINENUMBER));

CREATE TABLE HISTORY (
    H_P_KEY BIGINT,
    H_S_KEY BIGINT,
    H_O_KEY BIGINT,
    H_L_KEY BIGINT,
    H_DELTA BIGINT);

WITH RECURSIVE n(k) AS (SELECT 1 UNION ALL SELECT k + 1 FROM n WHERE k < 15000)
INSERT INTO ORDERS
SELECT k,
       (k * 7) % 1500 + 1,
       substr('OFP', k % 3 + 1, 1),
       round(1000 + (k * 7919) % 450000 / 1.0, 2),
       date('1992-01-01', '+' || ((k * 13) % 2400) || ' days'),
       substr('1-URGENT2-HIGH  3-MEDIUM4-NOT SPEC5-LOW    ', (k % 5) * 8 + 1, 8),
       'Clerk#' || printf('%09d', (k * 31) % 1000 + 1),
       0,
       'order ' || k
  FROM n;

WITH RECURSIVE l(n) AS (SELECT 1 UNION ALL SELECT n + 1 FROM l WHERE n < 7)
INSERT INTO LINEITEM
SELECT O_ORDERKEY,
       (O_ORDERKEY * 17 + n * 101) % 20000 + 1,
       (O_ORDERKEY * 3 + n) % 1000 + 1,
       n,
       (O_ORDERKEY + n) % 50 + 1,
       round(((O_ORDERKEY + n) % 50 + 1) * (900 + (O_ORDERKEY * n) % 1100 / 1.0), 2),
       ((O_ORDERKEY + n) % 11) / 100.0,
       ((O_ORDERKEY * n) % 9) / 100.0,
       substr('RAN', (O_ORDERKEY + n) % 3 + 1, 1),
       substr('OF', (O_ORDERKEY + n) % 2 + 1, 1),
       date(O_ORDERDATE, '+' || ((n * 11) % 121 + 1) || ' days'),
       date(O_ORDERDATE, '+' || ((n * 17) % 91 + 30) || ' days'),
       date(O_ORDERDATE, '+' || ((n * 11) % 121 + n % 30 + 2) || ' days'),
       substr('DELIVER IN PERSON COLLECT COD       NONE              TAKE BACK RETURN  ', (n % 4) * 18 + 1, 17),
       substr('REG AIRAIR    RAIL   SHIP   TRUCK  MAIL   FOB    ', (n % 7) * 7 + 1, 7),
       'line ' || n || ' of order ' || O_ORDERKEY
  FROM ORDERS, l
 WHERE n <= O_ORDERKEY % 7 + 1;

WITH RECURSIVE h(n) AS (SELECT 1 UNION ALL SELECT n + 1 FROM h WHERE n < 300)
INSERT INTO HISTORY
SELECT (n * 7919) % 200000 + 1,
       (n * 104729) % 10000 + 1,
       (n * 47) % 15000 + 1,
       n % 4 + 1,
       (n * 13) % 50 + 1
  FROM h;
