-- client.mdb: the examinee's copy of the current paper and the answers.
create table question(
  编号 INTEGER,
  题型 TEXT,
  题干 TEXT,
  分值 TEXT,
  A TEXT,
  B TEXT,
  C TEXT,
  D TEXT,
  答题 TEXT
);
