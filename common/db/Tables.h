// Names of the database files, tables and columns, the words stored in them,
// and the fixed statements of both programs.
//
// Statements are SQLite. Two functions are available on every connection:
// val(x) (the leading number of a text, 0 when there is none; null stays
// null) and the built-in iif(cond, a, b). Queries whose row order matters say
// "order by" the table's key. Statements marked "parameter" take their values
// through the params argument of QueryRows / ExecuteStatement.
#pragma once

namespace vm {

// Files (bare names, found in the working directory).
inline constexpr const char* kServerDb = "server.mdb";
inline constexpr const char* kClientDb = "client.mdb";

// Tables.
inline constexpr const char* kTableExaminee = "examinee";
inline constexpr const char* kTableQuestion = "question";
inline constexpr const char* kTableInterim = "interim";

// Columns of examinee (server.mdb).
inline constexpr const char* kColId = "id";
inline constexpr const char* kColNumber = "编号";
inline constexpr const char* kColName = "姓名";
inline constexpr const char* kColSex = "姓别";  // the column is spelled so
inline constexpr const char* kColUnit = "单位";
inline constexpr const char* kColDepartment = "部门";
inline constexpr const char* kColSeat = "座位号";
inline constexpr const char* kColScore = "得分";
inline constexpr const char* kColTimeUsed = "用时";
inline constexpr const char* kColStatus = "状态";
inline constexpr const char* kColHandInTime = "交卷时间";
inline constexpr const char* kColRemark = "备注";

// Columns of question (server.mdb: id, 编号, 科目, 题型, 题干, 答案, A-D, 分值;
// client.mdb: 编号, 题型, 题干, 分值, A-D, 答题) and interim (ID + copies).
inline constexpr const char* kColSubject = "科目";
inline constexpr const char* kColType = "题型";
inline constexpr const char* kColStem = "题干";
inline constexpr const char* kColAnswer = "答案";
inline constexpr const char* kColA = "A";
inline constexpr const char* kColB = "B";
inline constexpr const char* kColC = "C";
inline constexpr const char* kColD = "D";
inline constexpr const char* kColPoints = "分值";
inline constexpr const char* kColReply = "答题";  // the examinee's answer (client.mdb)
inline constexpr const char* kColInterimId = "ID";

// Values of 题型.
inline constexpr const char* kTypeSingle = "单选题";
inline constexpr const char* kTypeTrueFalse = "判断题";
inline constexpr const char* kTypeMultiple = "多选题";

// Status words of the exam service; only kStatusDone is ever stored in 状态.
inline constexpr const char* kStatusLoggedIn = "已登录";
inline constexpr const char* kStatusAnswering = "答题中";
inline constexpr const char* kStatusDone = "已考试";
inline constexpr const char* kStatusDisconnected = "已断线";

// ---- Fixed statements, server.mdb ------------------------------------------

inline constexpr const char* kSqlSelectExaminees = "select * from examinee order by id";
inline constexpr const char* kSqlSelectHandedIn =
    "select * from examinee where 用时 is not null order by id";
// Ranking: score by numeric value, highest first; ties by shorter time used;
// remaining ties in list order.
inline constexpr const char* kSqlSelectRanked =
    "select * from examinee where 用时 is not null order by val(得分) desc, 用时 asc, id asc";
inline constexpr const char* kSqlSelectScored =
    "select * from examinee where 用时 is not null and 得分 is not null and 状态 is not null "
    "order by id";
inline constexpr const char* kSqlClearScores =
    "update examinee set 用时=null,得分=null,状态=null,交卷时间=null,备注=null";
// The remembered exam name lives in 备注 of the row whose 编号 is 1.
inline constexpr const char* kSqlClearRemarkOfFirst = "update examinee set 备注=null where 编号=1";
inline constexpr const char* kSqlDeleteExaminees = "delete from examinee";
inline constexpr const char* kSqlDeleteDuplicateExaminees =
    "delete from examinee where id not in (select min(id) from examinee group by 姓名,单位,部门)";
inline constexpr const char* kSqlDeleteNamelessExaminees = "delete from examinee where 姓名 is null";

// The index that logins and hand-ins find an examinee by; files made before
// it existed get it when the exam service opens.
inline constexpr const char* kSqlCreateSeatIndex =
    "create index if not exists examinee_seat on examinee(座位号)";

// Both files: all questions in their order (server: by id; client: paper order).
inline constexpr const char* kSqlSelectQuestions = "select * from question order by rowid";
inline constexpr const char* kSqlDeleteQuestions = "delete from question";

inline constexpr const char* kSqlSelectQuestionsWithoutAnswer =
    "select * from question where 答案 is null order by id";
// parameter: the type word
inline constexpr const char* kSqlCountQuestionsOfType =
    "select count(题型) from question where 题型=?";
// parameter: the type word
inline constexpr const char* kSqlSelectQuestionsOfType =
    "select * from question where 题型=? order by id";
inline constexpr const char* kSqlDeleteDuplicateQuestions =
    "delete from question where id not in "
    "(select min(id) from question group by 科目,题型,题干,答案,A,B,C,D,分值)";
inline constexpr const char* kSqlDeleteTypelessQuestions = "delete from question where 题型 is null";

// Staging table of the paper assembly. Creating it when it exists fails
// (silently, through ExecuteStatement); its text columns refuse values longer
// than 255 characters.
inline constexpr const char* kSqlCreateInterim =
    "create table interim(ID INTEGER PRIMARY KEY AUTOINCREMENT,"
    "题型 TEXT CHECK(length(题型)<=255),"
    "题干 TEXT CHECK(length(题干)<=255),"
    "答案 TEXT CHECK(length(答案)<=255),"
    "A TEXT CHECK(length(A)<=255),"
    "B TEXT CHECK(length(B)<=255),"
    "C TEXT CHECK(length(C)<=255),"
    "D TEXT CHECK(length(D)<=255),"
    "分值 TEXT CHECK(length(分值)<=255))";
inline constexpr const char* kSqlSelectInterim = "select * from interim order by ID";
inline constexpr const char* kSqlDeleteInterim = "delete from interim";
inline constexpr const char* kSqlDropInterim = "drop table interim";

// ---- Fixed statements, client.mdb ------------------------------------------

// One row with n1, n2, n3: the numbers of single-choice, true/false and
// multiple-choice questions of the paper.
inline constexpr const char* kSqlCountPaperTypes =
    "select count(iif(题型='单选题',1,null)) as n1,"
    "count(iif(题型='判断题',1,null)) as n2,"
    "count(iif(题型='多选题',1,null)) as n3 from question";
// parameter: the question number (integer)
inline constexpr const char* kSqlSelectPaperQuestion = "select * from question where 编号=?";
inline constexpr const char* kSqlCountPaperQuestions = "select count(1) from question";
inline constexpr const char* kSqlSelectAnsweredQuestions =
    "select * from question where 答题 is not null order by rowid";

}  // namespace vm
