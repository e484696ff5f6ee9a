#include "app/consolegridsink.h"

#include "app/consolebar.h"
#include "app/mainframe.h"
#include "app/qelapp.h"
#include "controls/gridctrl.h"
#include "platform/uicall.h"

#include <condition_variable>
#include <mutex>
#include <string_view>

namespace {
constexpr int kRowsPerBatch = CConsoleGridSink::kRowsPerBatch;
} // namespace

// Rows collected on the worker and handed to the grid a batch at a time. Two
// buffers take turns: while the UI thread appends one batch, the worker reads the
// next rows into the other, and it waits before it refills a buffer that is still
// being appended. Batches reach the grid in order (queued calls from one thread
// keep their order); Finish, also run by the destructor, waits for the last one.
class CConsoleGridSink::CRowPipe {
public:
    CRowPipe(CGridCtrl* grid, int columns) : m_grid(grid), m_columns(columns)
    {
        for (Buffer& b : m_buffers) {
            b.cells.resize(size_t(kRowsPerBatch) * size_t(columns));
            b.views.resize(b.cells.size());
            b.data.reserve(kRowsPerBatch);
        }
    }
    ~CRowPipe() { Finish(); }
    CRowPipe(const CRowPipe&) = delete;
    CRowPipe& operator=(const CRowPipe&) = delete;

    // The cells of the next row; column 0 is the marker and stays empty.
    std::string* NextRow(std::intptr_t data)
    {
        Buffer& b = m_buffers[m_filling];
        std::string* row = &b.cells[b.data.size() * size_t(m_columns)];
        b.data.push_back(data);
        return row;
    }
    bool Full() const { return m_buffers[m_filling].data.size() == size_t(kRowsPerBatch); }

    // Hands the filled buffer over and switches to the other one.
    void Flush()
    {
        Buffer& b = m_buffers[m_filling];
        const int rows = int(b.data.size());
        if (rows == 0)
            return;
        for (size_t i = 0; i < size_t(rows) * size_t(m_columns); ++i)
            b.views[i] = b.cells[i];
        if (platform::IsUiThread()) { // nothing to overlap with: append at once
            m_grid->AppendRows(b.views.data(), rows, b.data.data());
            b.data.clear();
            return;
        }
        WaitIdle();
        {
            std::lock_guard<std::mutex> hold(m_lock);
            m_pending = true;
        }
        CGridCtrl* grid = m_grid;
        platform::PostToUi([this, grid, &b, rows] {
            grid->AppendRows(b.views.data(), rows, b.data.data());
            b.data.clear();
            // Notified under the lock: once the worker sees the pipe idle it may
            // return and destroy it, so nothing here may touch it after unlocking.
            std::lock_guard<std::mutex> hold(m_lock);
            m_pending = false;
            m_idle.notify_one();
        });
        m_filling = 1 - m_filling;
    }

    void Finish() { WaitIdle(); }

private:
    struct Buffer {
        std::vector<std::string> cells;
        std::vector<std::string_view> views;
        std::vector<std::intptr_t> data;
    };

    void WaitIdle()
    {
        std::unique_lock<std::mutex> hold(m_lock);
        m_idle.wait(hold, [this] { return !m_pending; });
    }

    CGridCtrl* m_grid;
    int m_columns;
    Buffer m_buffers[2];
    int m_filling = 0;
    std::mutex m_lock;
    std::condition_variable m_idle;
    bool m_pending = false;
};

CConsoleGridSink::CConsoleGridSink(CGridCtrl* grid) : m_grid(grid) {}

CConsoleGridSink::~CConsoleGridSink() { End(); }

void CConsoleGridSink::Begin(const std::vector<std::string>& names)
{
    CGridCtrl* grid = m_grid;
    m_drawing_off = true;
    platform::SendToUi([grid, &names] {
        grid->SetRedraw(false);
        grid->SetRowCount(0);
        grid->SetColumnCount(int(names.size()));
        grid->SetRowCount(1);
        grid->SetFixedRowCount(1);
        grid->SetFixedColumnCount(1);
        for (int c = 0; c < int(names.size()); ++c)
            grid->SetCellText(0, c, names[size_t(c)]);
    });
    m_pipe = std::make_unique<CRowPipe>(grid, int(names.size()));
}

std::string* CConsoleGridSink::NextRow(std::intptr_t data) { return m_pipe->NextRow(data); }
bool CConsoleGridSink::Full() const { return m_pipe && m_pipe->Full(); }

void CConsoleGridSink::Flush()
{
    if (m_pipe)
        m_pipe->Flush();
}

void CConsoleGridSink::AutoSizeColumn(int col)
{
    if (m_pipe)
        m_pipe->Finish();  // the last batch is in before the widths are taken
    CGridCtrl* grid = m_grid;
    platform::SendToUi([grid, col] { grid->AutoSizeColumn(col); });
}

void CConsoleGridSink::End()
{
    // No ending may leave a grid that never paints again.
    m_pipe.reset();
    if (!m_drawing_off)
        return;
    m_drawing_off = false;
    CGridCtrl* grid = m_grid;
    platform::SendToUi([grid] { grid->SetRedraw(true, true); });
}

void CConsoleGridSink::SetEditable(bool editable)
{
    CGridCtrl* grid = m_grid;
    platform::SendToUi([grid, editable] { grid->SetEditable(editable); });
}

void CConsoleGridSink::AddNewRecordRow()
{
    CGridCtrl* grid = m_grid;
    platform::SendToUi([grid] {
        const int row = grid->InsertRow(">");
        grid->SetCellText(row, 0, ">");
        grid->SetCellData(row, 0, CConsoleBar::kNewRecordRowData);
        grid->ResetScrollBars();
        grid->RedrawRow(row);
    });
}

void CConsoleGridSink::Show()
{
    platform::SendToUi([] {
        if (CMainFrame* frame = theApp.GetMainFrame()) frame->ShowConsoleLog(false);
    });
}
