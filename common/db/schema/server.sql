-- server.mdb: question bank, examinees and their results.
-- (The staging table interim is created by the exam service.)
create table examinee(
  id INTEGER PRIMARY KEY AUTOINCREMENT,
  编号 INTEGER,
  姓名 TEXT,
  姓别 TEXT,
  单位 TEXT,
  部门 TEXT,
  座位号 TEXT,
  得分 TEXT,
  用时 TEXT,
  状态 TEXT,
  交卷时间 TEXT,
  备注 TEXT
);
create table question(
  id INTEGER PRIMARY KEY AUTOINCREMENT,
  编号 INTEGER,
  科目 TEXT,
  题型 TEXT,
  题干 TEXT,
  答案 TEXT,
  A TEXT,
  B TEXT,
  C TEXT,
  D TEXT,
  分值 TEXT
);
-- Logins and hand-ins find an examinee by seat number.
create index examinee_seat on examinee(座位号);
