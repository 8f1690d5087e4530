/* A small library for the navigator and search tests. Unlike the shipped schema, QuotaList
   has no primary key, so that one code can stand twice in one specialty; IsMain and Qty
   give the field search a Boolean and an integer column. */

CREATE TABLE "QuotaSpec" (
  "SpecSno"  INTEGER NOT NULL,
  "SpecName" VARCHAR(50) NOT NULL,
  "SpecVis"  SMALLINT DEFAULT -1 NOT NULL
);

CREATE TABLE "Section" (
  "Spec"        VARCHAR(50) NOT NULL,
  "SectionCode" VARCHAR(20) NOT NULL,
  "SectionName" VARCHAR(100)
);

CREATE TABLE "QuotaList" (
  "Spec"        VARCHAR(50) NOT NULL,
  "No"          VARCHAR(30) NOT NULL,
  "Name"        VARCHAR(200) NOT NULL,
  "Unit"        VARCHAR(20),
  "SectionCode" VARCHAR(20),
  "SNo"         INTEGER,
  "Spell"       VARCHAR(200),
  "Price"       NUMERIC(12, 2),
  "Qty"         INTEGER,
  "IsMain"      BOOLEAN
);

CREATE TABLE "ListGuide" ("LNo" VARCHAR(30) NOT NULL, "Qno" VARCHAR(30) NOT NULL, "Spec" VARCHAR(50) NOT NULL);
CREATE TABLE "ListType" ("Code" VARCHAR(10) NOT NULL, "Name" VARCHAR(100) NOT NULL);
CREATE TABLE "Character" ("Code" VARCHAR(20) NOT NULL, "Name" VARCHAR(100) NOT NULL);
CREATE TABLE "ListCharacter" ("No" VARCHAR(30) NOT NULL, "Code" VARCHAR(20) NOT NULL, "Sno" INTEGER NOT NULL);
CREATE TABLE "CharacterContent" ("Code" VARCHAR(20) NOT NULL, "Sno" INTEGER NOT NULL, "CharContent" VARCHAR(200) NOT NULL);
COMMIT;

INSERT INTO "QuotaSpec" VALUES (3, '装饰工程', -1);
INSERT INTO "QuotaSpec" VALUES (1, '清单', -1);
INSERT INTO "QuotaSpec" VALUES (2, '建筑工程', -1);
INSERT INTO "QuotaSpec" VALUES (4, '隐藏专业', 0);

/* 0199 has no name and is left out; 039901 has no parent 0399 and stands at the top. */
INSERT INTO "Section" VALUES ('清单', '010101', '土方工程');
INSERT INTO "Section" VALUES ('清单', '01', '房屋建筑与装饰工程');
INSERT INTO "Section" VALUES ('清单', '0101', '土石方工程');
INSERT INTO "Section" VALUES ('清单', '010103', '回填');
INSERT INTO "Section" VALUES ('清单', '0104', '砌筑工程');
INSERT INTO "Section" VALUES ('清单', '010401', '砖砌体');
INSERT INTO "Section" VALUES ('清单', '0105', '混凝土及钢筋混凝土工程');
INSERT INTO "Section" VALUES ('清单', '010501', '现浇混凝土基础');
INSERT INTO "Section" VALUES ('清单', '0199', '');
INSERT INTO "Section" VALUES ('清单', '03', '通用安装工程');
INSERT INTO "Section" VALUES ('清单', '0304', '电气设备安装工程');
INSERT INTO "Section" VALUES ('清单', '039901', '无上级的节点');
INSERT INTO "Section" VALUES ('建筑工程', '01', '土石方工程');
INSERT INTO "Section" VALUES ('建筑工程', '0101', '人工土石方');
INSERT INTO "Section" VALUES ('建筑工程', '05', '混凝土工程');
INSERT INTO "Section" VALUES ('建筑工程', '0501', '现浇混凝土');
INSERT INTO "Section" VALUES ('装饰工程', '02', '墙柱面工程');

INSERT INTO "QuotaList" VALUES ('清单', '010101001', '平整场地', 'm2', '010101', 1, 'PZCD', NULL, 10, TRUE);
INSERT INTO "QuotaList" VALUES ('清单', '010101002', '挖一般土方', 'm3', '010101', 2, 'WYBTF', NULL, 20, TRUE);
INSERT INTO "QuotaList" VALUES ('清单', '010101003', '挖沟槽土方', 'm3', '010101', 3, 'WGCTF', NULL, 30, FALSE);
INSERT INTO "QuotaList" VALUES ('清单', '010103001', '回填方', 'm3', '010103', 4, 'HTF', NULL, 40, FALSE);
INSERT INTO "QuotaList" VALUES ('清单', '010401001', '砖基础', 'm3', '010401', 5, 'ZJC', NULL, 50, TRUE);
INSERT INTO "QuotaList" VALUES ('清单', '010401003', '实心砖墙', 'm3', '010401', 6, 'SXZQ', NULL, 60, TRUE);
INSERT INTO "QuotaList" VALUES ('清单', '010501001', '混凝土垫层', 'm3', '010501', 7, 'HNTDC', NULL, 70, TRUE);
INSERT INTO "QuotaList" VALUES ('清单', '010501003', '独立基础 混凝土', 'm3', '010501', 8, 'DLJCHNT', NULL, 80, FALSE);
INSERT INTO "QuotaList" VALUES ('清单', '030411001', '配管', 'm', '0304', 9, 'PG', NULL, 90, TRUE);
INSERT INTO "QuotaList" VALUES ('清单', '039901001', '无上级节点的清单', '项', '039901', 10, 'WSJJDDQD', NULL, 100, FALSE);

/* Names with the characters a pattern would misread: brackets, a full stop, "%", "_". */
INSERT INTO "QuotaList" VALUES ('建筑工程', 'A1-1', '人工平整场地', '100m2', '0101', 1, 'RGPZCD', 306.60, 1, TRUE);
INSERT INTO "QuotaList" VALUES ('建筑工程', 'A1-2', '人工挖土方 三类土', '100m3', '0101', 2, 'RGWTFSLT', 2500.00, 2, TRUE);
INSERT INTO "QuotaList" VALUES ('建筑工程', 'A5-1', 'C30(40)混凝土 柱', '10m3', '0501', 3, 'C3040HNTZ', 4520.50, 3, TRUE);
INSERT INTO "QuotaList" VALUES ('建筑工程', 'A5-2', 'C30混凝土 梁', '10m3', '0501', 4, 'C30HNTL', 4380.00, 4, FALSE);
INSERT INTO "QuotaList" VALUES ('建筑工程', 'A5-3', '钢筋 Φ12.5以内', 't', '0501', 5, 'GJ125YN', 5210.00, 5, FALSE);
INSERT INTO "QuotaList" VALUES ('建筑工程', 'A5-4', '钢筋 Φ1215以内', 't', '0501', 6, 'GJ1215YN', 5300.00, 6, FALSE);
INSERT INTO "QuotaList" VALUES ('建筑工程', 'A5-5', '掺量100%外加剂', 'kg', '0501', 7, 'CL100WJJ', 12.00, 7, FALSE);
INSERT INTO "QuotaList" VALUES ('建筑工程', 'A5-6', '掺量1000外加剂', 'kg', '0501', 8, 'CL1000WJJ', 11.00, 8, FALSE);
INSERT INTO "QuotaList" VALUES ('建筑工程', 'A5-7', '模板_木', 'm2', '0501', 9, 'MBM', 45.00, 9, FALSE);
INSERT INTO "QuotaList" VALUES ('建筑工程', 'A5-8', '模板X木', 'm2', '0501', 10, 'MBXM', 46.00, 10, FALSE);
/* One code twice in one specialty: the first by order stands in 0501. */
INSERT INTO "QuotaList" VALUES ('建筑工程', 'A9-9', '重复编号 先', 'm3', '0501', 11, 'CFBHX', 1.00, 11, FALSE);
INSERT INTO "QuotaList" VALUES ('建筑工程', 'A9-9', '重复编号 后', 'm3', '0101', 12, 'CFBHH', 2.00, 12, FALSE);
INSERT INTO "QuotaList" VALUES ('装饰工程', 'B2-1', '墙面抹灰', '100m2', '02', 1, 'QMMH', 1800.00, 1, TRUE);

INSERT INTO "ListGuide" VALUES ('010101001', 'B2-1', '装饰工程');
INSERT INTO "ListGuide" VALUES ('010101001', 'A1-1', '建筑工程');
INSERT INTO "ListGuide" VALUES ('010101002', 'A1-2', '建筑工程');
INSERT INTO "ListType" VALUES ('0101', '土石方工程');
COMMIT;
