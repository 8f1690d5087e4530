/* A library of 50,000 quota items in one specialty for the search benchmarks: names of
   three words from a list and a number, their initials and the number as the pinyin code,
   50 chapters of 10 sections each. Built on the shipped schema. */

CREATE TABLE "BenchWord" ("Id" INTEGER NOT NULL PRIMARY KEY, "Word" VARCHAR(20) NOT NULL, "Initial" VARCHAR(10) NOT NULL);

INSERT INTO "BenchWord" VALUES (0, '混凝土', 'HNT');
INSERT INTO "BenchWord" VALUES (1, '钢筋', 'GJ');
INSERT INTO "BenchWord" VALUES (2, '模板', 'MB');
INSERT INTO "BenchWord" VALUES (3, '砌筑', 'QZ');
INSERT INTO "BenchWord" VALUES (4, '砖墙', 'ZQ');
INSERT INTO "BenchWord" VALUES (5, '抹灰', 'MH');
INSERT INTO "BenchWord" VALUES (6, '防水', 'FS');
INSERT INTO "BenchWord" VALUES (7, '土方', 'TF');
INSERT INTO "BenchWord" VALUES (8, '基础', 'JC');
INSERT INTO "BenchWord" VALUES (9, '垫层', 'DC');
INSERT INTO "BenchWord" VALUES (10, '现浇', 'XJ');
INSERT INTO "BenchWord" VALUES (11, '预制', 'YZ');
INSERT INTO "BenchWord" VALUES (12, '楼地面', 'LDM');
INSERT INTO "BenchWord" VALUES (13, '天棚', 'TP');
INSERT INTO "BenchWord" VALUES (14, '门窗', 'MC');
INSERT INTO "BenchWord" VALUES (15, '油漆', 'YQ');
INSERT INTO "BenchWord" VALUES (16, '涂料', 'TL');
INSERT INTO "BenchWord" VALUES (17, '管道', 'GD');
INSERT INTO "BenchWord" VALUES (18, '阀门', 'FM');
INSERT INTO "BenchWord" VALUES (19, '电缆', 'DL');
INSERT INTO "BenchWord" VALUES (20, '配管', 'PG');
INSERT INTO "BenchWord" VALUES (21, '配线', 'PX');
INSERT INTO "BenchWord" VALUES (22, '灯具', 'DJ');
INSERT INTO "BenchWord" VALUES (23, '开关', 'KG');
INSERT INTO "BenchWord" VALUES (24, '插座', 'CZ');
INSERT INTO "BenchWord" VALUES (25, '脚手架', 'JSJ');
INSERT INTO "BenchWord" VALUES (26, '回填', 'HT');
INSERT INTO "BenchWord" VALUES (27, '找平层', 'ZPC');
INSERT INTO "BenchWord" VALUES (28, '块料', 'KL');
INSERT INTO "BenchWord" VALUES (29, '保温', 'BW');
INSERT INTO "BenchWord" VALUES (30, '屋面', 'WM');
INSERT INTO "BenchWord" VALUES (31, '柱', 'Z');
INSERT INTO "BenchWord" VALUES (32, '梁', 'L');
INSERT INTO "BenchWord" VALUES (33, '板', 'B');
INSERT INTO "BenchWord" VALUES (34, '墙', 'Q');
INSERT INTO "BenchWord" VALUES (35, '楼梯', 'LT');
INSERT INTO "BenchWord" VALUES (36, '台阶', 'TJ');
INSERT INTO "BenchWord" VALUES (37, '散水', 'SS');
INSERT INTO "BenchWord" VALUES (38, '沟槽', 'GC');
INSERT INTO "BenchWord" VALUES (39, '基坑', 'JK');
INSERT INTO "QuotaSpec" ("SpecSno", "SpecName", "SpecVis") VALUES (1, '清单', -1);
INSERT INTO "QuotaSpec" ("SpecSno", "SpecName", "SpecVis") VALUES (2, '建筑工程', -1);
COMMIT;

SET TERM ^ ;
EXECUTE BLOCK AS
  DECLARE c INTEGER = 1;
  DECLARE s INTEGER;
BEGIN
  WHILE (c <= 50) DO
  BEGIN
    INSERT INTO "Section" ("Spec", "SectionCode", "SectionName")
      VALUES ('建筑工程', LPAD(:c, 2, '0'), '第' || :c || '章');
    s = 1;
    WHILE (s <= 10) DO
    BEGIN
      INSERT INTO "Section" ("Spec", "SectionCode", "SectionName")
        VALUES ('建筑工程', LPAD(:c, 2, '0') || LPAD(:s, 2, '0'), '第' || :c || '章第' || :s || '节');
      s = s + 1;
    END
    c = c + 1;
  END
END^

EXECUTE BLOCK AS
  DECLARE i INTEGER = 0;
  DECLARE n INTEGER;
  DECLARE w1 VARCHAR(20);
  DECLARE w2 VARCHAR(20);
  DECLARE w3 VARCHAR(20);
  DECLARE s1 VARCHAR(10);
  DECLARE s2 VARCHAR(10);
  DECLARE s3 VARCHAR(10);
BEGIN
  SELECT COUNT(*) FROM "BenchWord" INTO :n;
  WHILE (i < 50000) DO
  BEGIN
    SELECT "Word", "Initial" FROM "BenchWord" WHERE "Id" = MOD(:i, :n) INTO :w1, :s1;
    SELECT "Word", "Initial" FROM "BenchWord" WHERE "Id" = MOD(:i / :n, :n) INTO :w2, :s2;
    SELECT "Word", "Initial" FROM "BenchWord" WHERE "Id" = MOD(:i * 7 + 3, :n) INTO :w3, :s3;
    INSERT INTO "QuotaList" ("Spec", "No", "Name", "Unit", "SectionCode", "SNo", "Spell", "Price")
      VALUES ('建筑工程', 'B' || (:i / 100 + 1) || '-' || (MOD(:i, 100) + 1), :w1 || :w2 || ' ' || :w3 || ' ' || :i, '100m2',
              LPAD(MOD(:i / 1000, 50) + 1, 2, '0') || LPAD(MOD(:i / 100, 10) + 1, 2, '0'), :i + 1,
              :s1 || :s2 || :s3 || :i, MOD(:i * 37, 10000) / 10.0);
    i = i + 1;
  END
END^
SET TERM ; ^
