/* The quota and list library: the tables every edition's database holds.
   Identifiers are quoted and mixed-case, as the program's statements write them.
   Texts are UTF8 (the database default); every statement of the program binds its values. */

/* Specialties of the edition. "清单" holds the bill-list items, every other specialty quota items.
   SpecVis -1 shows the specialty in the navigator, 0 hides it; SpecNo is the specialty number
   of the tender exports. */
CREATE TABLE "QuotaSpec" (
  "SpecSno"   INTEGER NOT NULL,
  "SpecName"  VARCHAR(50) NOT NULL,
  "SpecVis"   SMALLINT DEFAULT -1 NOT NULL,
  "SpecNo"    VARCHAR(10),
  CONSTRAINT "PK_QuotaSpec" PRIMARY KEY ("SpecName")
);

/* The catalogue of a specialty: a code of two characters is a chapter, every further two
   characters a level below the code without them (01, 0101, 010101). */
CREATE TABLE "Section" (
  "Spec"        VARCHAR(50) NOT NULL,
  "SectionCode" VARCHAR(20) NOT NULL,
  "SectionName" VARCHAR(100),
  CONSTRAINT "PK_Section" PRIMARY KEY ("Spec", "SectionCode")
);

/* One row per library item: a bill-list item (specialty "清单", nine-character code) or a
   quota item (codes such as A1-1). SectionCode is the catalogue node the item hangs under,
   SNo its order there, Spell the pinyin initials of its name. Price is the quota's base
   price; read it through CAST(... AS VARCHAR(32)) where all its digits matter. */
CREATE TABLE "QuotaList" (
  "Spec"        VARCHAR(50) NOT NULL,
  "No"          VARCHAR(30) NOT NULL,
  "Name"        VARCHAR(200) NOT NULL,
  "Unit"        VARCHAR(20),
  "SectionCode" VARCHAR(20),
  "SNo"         INTEGER,
  "Spell"       VARCHAR(200),
  "Price"       NUMERIC(18, 4),
  "WorkContent" VARCHAR(500),
  CONSTRAINT "PK_QuotaList" PRIMARY KEY ("Spec", "No")
);
CREATE INDEX "IX_QuotaList_No" ON "QuotaList" ("No");
CREATE INDEX "IX_QuotaList_Section" ON "QuotaList" ("Spec", "SectionCode", "SNo");

/* The quota guide: the quotas (Qno, of specialty Spec) that a bill-list item (LNo, the
   nine-character list number) is usually priced with. */
CREATE TABLE "ListGuide" (
  "LNo"  VARCHAR(30) NOT NULL,
  "Qno"  VARCHAR(30) NOT NULL,
  "Spec" VARCHAR(50) NOT NULL,
  CONSTRAINT "PK_ListGuide" PRIMARY KEY ("LNo", "Spec", "Qno")
);

/* Kinds of bill-list items by the first four characters of a list code. */
CREATE TABLE "ListType" (
  "Code" VARCHAR(10) NOT NULL,
  "Name" VARCHAR(100) NOT NULL,
  CONSTRAINT "PK_ListType" PRIMARY KEY ("Code")
);

/* Item characteristics (项目特征) of bill-list items: the characteristics by code, which
   characteristics belong to which list number, and the texts offered for a characteristic
   (Sno gives the order in both). */
CREATE TABLE "Character" (
  "Code" VARCHAR(20) NOT NULL,
  "Name" VARCHAR(100) NOT NULL,
  CONSTRAINT "PK_Character" PRIMARY KEY ("Code")
);

CREATE TABLE "ListCharacter" (
  "No"   VARCHAR(30) NOT NULL,
  "Code" VARCHAR(20) NOT NULL,
  "Sno"  INTEGER NOT NULL,
  CONSTRAINT "PK_ListCharacter" PRIMARY KEY ("No", "Code"),
  CONSTRAINT "FK_ListCharacter_Character" FOREIGN KEY ("Code") REFERENCES "Character" ("Code")
);

CREATE TABLE "CharacterContent" (
  "Code"        VARCHAR(20) NOT NULL,
  "Sno"         INTEGER NOT NULL,
  "CharContent" VARCHAR(200) NOT NULL,
  CONSTRAINT "PK_CharacterContent" PRIMARY KEY ("Code", "Sno"),
  CONSTRAINT "FK_CharacterContent_Character" FOREIGN KEY ("Code") REFERENCES "Character" ("Code")
);

COMMIT;
