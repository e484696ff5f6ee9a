// The console pane's result grid as the engine's grid sink: every step goes to
// the UI thread (a sent call, or for the rows a queued batch that overlaps with
// the reading of the next one), with the grid's drawing off from Begin to End.
// The rows are laid out on the worker in large blocks (CGridRowBuilder), so the
// UI thread only takes them over; a batch is the rows of the blocks filled since
// the last one. The batches are measured for the column sizing as they arrive,
// so the widths are set at End in a step per column.
//
// Threads: made and used by one run's thread (or the UI thread itself).
#pragma once

#include "app/gridrowsink.h"

#include <memory>
#include <vector>

class CGridCtrl;

class CConsoleGridSink : public CGridRowSink {
public:
    explicit CConsoleGridSink(CGridCtrl* grid);
    ~CConsoleGridSink() override;
    CConsoleGridSink(const CConsoleGridSink&) = delete;
    CConsoleGridSink& operator=(const CConsoleGridSink&) = delete;

    void Begin(const std::vector<std::string>& names) override;
    std::string* NextRow(std::intptr_t data) override;
    bool Full() const override;
    void Flush() override;
    void AutoSizeColumn(int col) override;
    void End() override;
    void SetEditable(bool editable) override;
    void AddNewRecordRow() override;
    void Show() override;

private:
    class CRowPipe;

    CGridCtrl* m_grid;
    std::unique_ptr<CRowPipe> m_pipe;
    std::vector<int> m_sized;  // columns to size at End
    bool m_drawing_off = false;
};
