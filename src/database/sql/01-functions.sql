-- The nine functions that queries and procedures call by name. They are
-- stored functions inside the database, so an embedded engine or any server
-- runs them with no library of ours installed beside it. CREATE OR ALTER also
-- replaces an older database's declarations of the same names as external
-- functions, keeping the procedures that depend on them.
--
-- Code blobs: ZAKL and LEADS hold one code per byte; KD and MEDIK hold
-- little-endian 16-bit codes. A reader asked for a code beyond the blob, or
-- given no blob, returns 0.
--
-- This script runs first: an older database's procedures that call the
-- external functions must call these before any table they read is altered,
-- or the engine refuses to revalidate them. The statement forms are those of
-- 02-tables.sql.

-- Members of each answer group of the conclusion engine, written by the
-- programs from their knowledge base; read by UDF_SEARCHDECGROUP.
CREATE TABLE ANSWER_GROUP (
  GRP SMALLINT NOT NULL,
  CODE SMALLINT NOT NULL,
  CONSTRAINT PK_ANSWER_GROUP PRIMARY KEY (GRP, CODE)
);

SET TERM ^ ;

-- The i-th byte (1-based) of a short code blob, 0..255.
CREATE OR ALTER FUNCTION UDF_READZAKL (I INTEGER, B BLOB SUB_TYPE 0 SEGMENT SIZE 10)
RETURNS INTEGER
AS
BEGIN
  IF (B IS NULL OR I IS NULL OR I < 1 OR I > OCTET_LENGTH(B)) THEN
    RETURN 0;
  RETURN ASCII_VAL(CAST(SUBSTRING(B FROM I FOR 1) AS CHAR(1) CHARACTER SET OCTETS));
END^

-- The lead code of stored channel i: the i-th byte of the channel map.
CREATE OR ALTER FUNCTION UDF_READLEADS (I INTEGER, B BLOB SUB_TYPE 0 SEGMENT SIZE 24)
RETURNS INTEGER
AS
BEGIN
  RETURN UDF_READZAKL(I, B);
END^

-- The i-th signed 16-bit little-endian integer (1-based) of a code blob.
CREATE OR ALTER FUNCTION UDF_READKD (I INTEGER, B BLOB SUB_TYPE 0 SEGMENT SIZE 10)
RETURNS INTEGER
AS
DECLARE V INTEGER;
BEGIN
  IF (B IS NULL OR I IS NULL OR I < 1 OR 2 * I > OCTET_LENGTH(B)) THEN
    RETURN 0;
  V = UDF_READZAKL(2 * I - 1, B) + 256 * UDF_READZAKL(2 * I, B);
  IF (V > 32767) THEN
    V = V - 65536;
  RETURN V;
END^

-- The i-th code of the medication blob, laid out as the diagnosis blob.
CREATE OR ALTER FUNCTION UDF_READMED (I INTEGER, B BLOB SUB_TYPE 0 SEGMENT SIZE 10)
RETURNS INTEGER
AS
BEGIN
  RETURN UDF_READKD(I, B);
END^

-- 1 when one of the ten answer codes equals C; 1 for any blob when C is 0 or
-- below (no filter); 0 otherwise, also for a study without codes.
CREATE OR ALTER FUNCTION UDF_SEARCHDEC (C INTEGER, B BLOB SUB_TYPE 0 SEGMENT SIZE 10)
RETURNS INTEGER
AS
DECLARE I INTEGER;
DECLARE N INTEGER;
BEGIN
  IF (C IS NULL OR C <= 0) THEN
    RETURN 1;
  IF (B IS NULL) THEN
    RETURN 0;
  N = OCTET_LENGTH(B);
  IF (N > 10) THEN
    N = 10;
  I = 1;
  WHILE (I <= N) DO
  BEGIN
    IF (UDF_READZAKL(I, B) = C) THEN
      RETURN 1;
    I = I + 1;
  END
  RETURN 0;
END^

-- 1 when one of the ten answer codes belongs to answer group G, as the
-- programs last wrote the groups of their knowledge base into ANSWER_GROUP.
CREATE OR ALTER FUNCTION UDF_SEARCHDECGROUP (G INTEGER, B BLOB SUB_TYPE 0 SEGMENT SIZE 10)
RETURNS INTEGER
AS
DECLARE I INTEGER;
DECLARE N INTEGER;
DECLARE CODE INTEGER;
BEGIN
  IF (G IS NULL OR B IS NULL) THEN
    RETURN 0;
  N = OCTET_LENGTH(B);
  IF (N > 10) THEN
    N = 10;
  I = 1;
  WHILE (I <= N) DO
  BEGIN
    CODE = UDF_READZAKL(I, B);
    IF (CODE > 0 AND EXISTS (SELECT 1 FROM ANSWER_GROUP WHERE GRP = :G AND CODE = :CODE)) THEN
      RETURN 1;
    I = I + 1;
  END
  RETURN 0;
END^

-- Birth dates of one person: the same year. Used where only the year of
-- birth is known on one side.
CREATE OR ALTER FUNCTION UDF_COMPAREYEARS (A DATE, B DATE)
RETURNS INTEGER
AS
BEGIN
  IF (A IS NULL OR B IS NULL) THEN
    RETURN 0;
  IF (EXTRACT(YEAR FROM A) = EXTRACT(YEAR FROM B)) THEN
    RETURN 1;
  RETURN 0;
END^

-- Birth dates of one person: the same day, or the same year with day and
-- month typed the other way round.
CREATE OR ALTER FUNCTION UDF_COMPAREDAYS (A DATE, B DATE)
RETURNS INTEGER
AS
BEGIN
  IF (A IS NULL OR B IS NULL) THEN
    RETURN 0;
  IF (A = B) THEN
    RETURN 1;
  IF (EXTRACT(YEAR FROM A) = EXTRACT(YEAR FROM B)
      AND EXTRACT(DAY FROM A) = EXTRACT(MONTH FROM B)
      AND EXTRACT(MONTH FROM A) = EXTRACT(DAY FROM B)) THEN
    RETURN 1;
  RETURN 0;
END^

-- Full names of one person. Parts are compared in capitals with Ё read as Е
-- and blanks and a trailing point trimmed. The surnames must be equal. A first
-- name or patronymic also matches its own initial ("И" and "ИВАН"), and a
-- patronymic that one side lacks matches any.
CREATE OR ALTER FUNCTION UDF_COMPAREFIO (
  FAM1 VARCHAR(100), NAME1 VARCHAR(100), PNAME1 VARCHAR(100),
  FAM2 VARCHAR(100), NAME2 VARCHAR(100), PNAME2 VARCHAR(100))
RETURNS INTEGER
AS
DECLARE A VARCHAR(100);
DECLARE B VARCHAR(100);
DECLARE PASS INTEGER;
BEGIN
  A = REPLACE(UPPER(TRIM(COALESCE(FAM1, ''))), 'Ё', 'Е');
  B = REPLACE(UPPER(TRIM(COALESCE(FAM2, ''))), 'Ё', 'Е');
  IF (A <> B) THEN
    RETURN 0;
  PASS = 1;
  WHILE (PASS <= 2) DO
  BEGIN
    IF (PASS = 1) THEN
    BEGIN
      A = REPLACE(UPPER(TRIM(COALESCE(NAME1, ''))), 'Ё', 'Е');
      B = REPLACE(UPPER(TRIM(COALESCE(NAME2, ''))), 'Ё', 'Е');
    END
    ELSE
    BEGIN
      A = REPLACE(UPPER(TRIM(COALESCE(PNAME1, ''))), 'Ё', 'Е');
      B = REPLACE(UPPER(TRIM(COALESCE(PNAME2, ''))), 'Ё', 'Е');
    END
    IF (CHAR_LENGTH(A) = 2 AND SUBSTRING(A FROM 2 FOR 1) = '.') THEN
      A = SUBSTRING(A FROM 1 FOR 1);
    IF (CHAR_LENGTH(B) = 2 AND SUBSTRING(B FROM 2 FOR 1) = '.') THEN
      B = SUBSTRING(B FROM 1 FOR 1);
    IF (A <> B) THEN
    BEGIN
      IF (PASS = 2 AND (A = '' OR B = '')) THEN
        A = B;
      ELSE IF (A <> '' AND B <> ''
               AND ((CHAR_LENGTH(A) = 1 AND A = SUBSTRING(B FROM 1 FOR 1))
                 OR (CHAR_LENGTH(B) = 1 AND B = SUBSTRING(A FROM 1 FOR 1)))) THEN
        A = B;
      IF (A <> B) THEN
        RETURN 0;
    END
    PASS = PASS + 1;
  END
  RETURN 1;
END^

SET TERM ; ^
