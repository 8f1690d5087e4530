/* The Excel templates of the reports, one workbook per key. FileName is the workbook's
   file name with every "." turned into "\" (a report's template is stored under the report
   name followed by "\xls"); File holds the workbook itself. The rows are made by the build
   from the .xlsx workbooks in Excel模板/ (cmake/QsExcelTemplateRows.cmake). */
CREATE TABLE "ReportFormsInf" (
  "ID"       INTEGER NOT NULL,
  "FileName" VARCHAR(255) NOT NULL,
  "File"     BLOB SUB_TYPE 0,
  CONSTRAINT "PK_ReportFormsInf" PRIMARY KEY ("ID")
);
CREATE INDEX "IX_ReportFormsInf_FileName" ON "ReportFormsInf" ("FileName");

COMMIT;
