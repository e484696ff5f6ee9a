// Result sets out to CSV files and INSERT scripts, and CSV files into a table,
// streamed between the current driver and the file without the grid.
//
// ExportThread and ImportThread are worker procedures (started by the view's
// StartExport / StartImport behind the run gate); they read the view's
// m_export_table, m_export_path, m_export_mode (0 a table, 1 a table with a
// condition, 2 the window's statement) and m_export_format (1 CSV, 2 CSV with a
// heading line, 3 INSERT script; others CSV), hold the driver from start to end,
// write only to the console (through queued calls) and run under the run gate
// StartWorker took (it opens when they return). A file is written through the
// replace-on-success writer: a cancelled or failed export leaves the old file.
#pragma once

class CQelView;

void ExportThread(CQelView* view);
void ImportThread(CQelView* view);
// One CSV record (without its line break) into the current driver as a new row
// of the table of its last SELECT: every one of `columns` columns is given (a
// missing or unquoted empty field is NULL, "" an empty text). The status of
// InsertRow (DBRES_*).
int ParseCsvRecord(const char* record, int columns);
