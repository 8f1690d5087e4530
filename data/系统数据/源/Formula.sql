/* The common formulas of the expression editor. A formula's text names its parameters by
   code; FormulaType 2 marks a formula whose part DupePart repeats once per value entered,
   the repetitions joined by LinkOper. */
CREATE TABLE "Formula" (
  "FormulaID"   INTEGER NOT NULL,
  "Code"        VARCHAR(20) NOT NULL,
  "FormulaName" VARCHAR(100) NOT NULL,
  "FormulaStr"  VARCHAR(500) NOT NULL,
  "FormulaType" INTEGER DEFAULT 1 NOT NULL,
  CONSTRAINT "PK_Formula" PRIMARY KEY ("FormulaID")
);

CREATE TABLE "FormulaParam" (
  "FormulaID" INTEGER NOT NULL,
  "Sno"       INTEGER NOT NULL,
  "Code"      VARCHAR(20) NOT NULL,
  "ParamName" VARCHAR(100),
  "DefVal"    VARCHAR(50),
  CONSTRAINT "PK_FormulaParam" PRIMARY KEY ("FormulaID", "Sno"),
  CONSTRAINT "FK_FormulaParam_Formula" FOREIGN KEY ("FormulaID") REFERENCES "Formula" ("FormulaID")
);

CREATE TABLE "DupeFormula" (
  "FormulaID" INTEGER NOT NULL,
  "DupePart"  VARCHAR(200) NOT NULL,
  "LinkOper"  VARCHAR(10) NOT NULL,
  CONSTRAINT "PK_DupeFormula" PRIMARY KEY ("FormulaID"),
  CONSTRAINT "FK_DupeFormula_Formula" FOREIGN KEY ("FormulaID") REFERENCES "Formula" ("FormulaID")
);

COMMIT;

INSERT INTO "Formula" VALUES (1, 'JX', '矩形面积', 'L*B', 1);
INSERT INTO "Formula" VALUES (2, 'SJX', '三角形面积', 'A*H/2', 1);
INSERT INTO "Formula" VALUES (3, 'TX', '梯形面积', '(A+B)*H/2', 1);
INSERT INTO "Formula" VALUES (4, 'YX', '圆面积', '3.1416*R^2', 1);
INSERT INTO "Formula" VALUES (5, 'CFT', '长方体体积', 'L*B*H', 1);
INSERT INTO "Formula" VALUES (6, 'YZT', '圆柱体体积', '3.1416*R^2*H', 1);
INSERT INTO "Formula" VALUES (7, 'GJZL', '钢筋重量（kg）', '0.00617*D^2*L', 1);
INSERT INTO "Formula" VALUES (8, 'DXJC', '地下室基础土方（放坡）', '(A+2*C+K*H)*(B+2*C+K*H)*H+K^2*H^3/3', 1);
INSERT INTO "Formula" VALUES (9, 'DDCD', '多段长度之和', 'L', 2);
INSERT INTO "Formula" VALUES (10, 'DGGJ', '多根钢筋重量（kg）', '0.00617*D^2*(L)', 2);
INSERT INTO "Formula" VALUES (11, 'JCTF', '基槽挖土（放坡）', '(B+2*C+K*H)*H*L', 1);
INSERT INTO "Formula" VALUES (12, 'PWM', '坡屋面斜面（按坡度系数）', 'S*K', 1);
INSERT INTO "Formula" VALUES (13, 'YTT', '圆台体积', '3.1416*H*(R1^2+R1*R2+R2^2)/3', 1);
INSERT INTO "Formula" VALUES (14, 'GJMZ', '钢筋每米重量（kg/m）', '0.00617*D^2', 1);
INSERT INTO "Formula" VALUES (15, 'GJGS', '箍筋根数', '(L-2*C)/S+1', 1);
INSERT INTO "Formula" VALUES (16, 'DDQT', '多段墙体积', 'T*H*(L)', 2);

INSERT INTO "FormulaParam" VALUES (1, 1, 'L', '长（m）', '1');
INSERT INTO "FormulaParam" VALUES (1, 2, 'B', '宽（m）', '1');
INSERT INTO "FormulaParam" VALUES (2, 1, 'A', '底边长（m）', '1');
INSERT INTO "FormulaParam" VALUES (2, 2, 'H', '高（m）', '1');
INSERT INTO "FormulaParam" VALUES (3, 1, 'A', '上底（m）', '1');
INSERT INTO "FormulaParam" VALUES (3, 2, 'B', '下底（m）', '1');
INSERT INTO "FormulaParam" VALUES (3, 3, 'H', '高（m）', '1');
INSERT INTO "FormulaParam" VALUES (4, 1, 'R', '半径（m）', '1');
INSERT INTO "FormulaParam" VALUES (5, 1, 'L', '长（m）', '1');
INSERT INTO "FormulaParam" VALUES (5, 2, 'B', '宽（m）', '1');
INSERT INTO "FormulaParam" VALUES (5, 3, 'H', '高（m）', '1');
INSERT INTO "FormulaParam" VALUES (6, 1, 'R', '半径（m）', '1');
INSERT INTO "FormulaParam" VALUES (6, 2, 'H', '高（m）', '1');
INSERT INTO "FormulaParam" VALUES (7, 1, 'D', '直径（mm）', '10');
INSERT INTO "FormulaParam" VALUES (7, 2, 'L', '长度（m）', '1');
INSERT INTO "FormulaParam" VALUES (8, 1, 'A', '垫层底长（m）', '1');
INSERT INTO "FormulaParam" VALUES (8, 2, 'B', '垫层底宽（m）', '1');
INSERT INTO "FormulaParam" VALUES (8, 3, 'C', '工作面宽（m）', '0.3');
INSERT INTO "FormulaParam" VALUES (8, 4, 'K', '放坡系数', '0.33');
INSERT INTO "FormulaParam" VALUES (8, 5, 'H', '挖土深度（m）', '1');
INSERT INTO "FormulaParam" VALUES (9, 1, 'L', '段长（m）', '');
INSERT INTO "FormulaParam" VALUES (10, 1, 'L', '单根长度（m）', '');
INSERT INTO "FormulaParam" VALUES (10, 2, 'D', '直径（mm）', '10');
INSERT INTO "FormulaParam" VALUES (11, 1, 'B', '槽底宽（m）', '1');
INSERT INTO "FormulaParam" VALUES (11, 2, 'C', '工作面宽（m）', '0.3');
INSERT INTO "FormulaParam" VALUES (11, 3, 'K', '放坡系数', '0.33');
INSERT INTO "FormulaParam" VALUES (11, 4, 'H', '挖土深度（m）', '1');
INSERT INTO "FormulaParam" VALUES (11, 5, 'L', '槽长（m）', '1');
INSERT INTO "FormulaParam" VALUES (12, 1, 'S', '水平投影面积（m2）', '1');
INSERT INTO "FormulaParam" VALUES (12, 2, 'K', '坡度系数', '1.118');
INSERT INTO "FormulaParam" VALUES (13, 1, 'R1', '下底半径（m）', '1');
INSERT INTO "FormulaParam" VALUES (13, 2, 'R2', '上底半径（m）', '1');
INSERT INTO "FormulaParam" VALUES (13, 3, 'H', '高（m）', '1');
INSERT INTO "FormulaParam" VALUES (14, 1, 'D', '直径（mm）', '10');
INSERT INTO "FormulaParam" VALUES (15, 1, 'L', '构件长（m）', '1');
INSERT INTO "FormulaParam" VALUES (15, 2, 'C', '保护层厚（m）', '0.025');
INSERT INTO "FormulaParam" VALUES (15, 3, 'S', '箍筋间距（m）', '0.2');
INSERT INTO "FormulaParam" VALUES (16, 1, 'L', '段长（m）', '');
INSERT INTO "FormulaParam" VALUES (16, 2, 'T', '墙厚（m）', '0.24');
INSERT INTO "FormulaParam" VALUES (16, 3, 'H', '墙高（m）', '3');

INSERT INTO "DupeFormula" VALUES (9, 'L', '+');
INSERT INTO "DupeFormula" VALUES (10, 'L', '+');
INSERT INTO "DupeFormula" VALUES (16, 'L', '+');

COMMIT;
