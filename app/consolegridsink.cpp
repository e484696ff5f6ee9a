#include "app/consolegridsink.h"

#include "app/consolebar.h"
#include "app/mainframe.h"
#include "app/qelapp.h"
#include "controls/gridctrl.h"
#include "controls/gridrowbuilder.h"
#include "platform/uicall.h"

#include <condition_variable>
#include <memory>
#include <mutex>
#include <string_view>
#include <vector>

namespace {
// Hand-overs the worker may have queued before it waits for the UI thread.
constexpr int kMaxQueued = 4;
} // namespace

// Rows built on the worker into large blocks and handed to the grid a batch at a
// time, each batch the rows of blocks the builder has closed. The worker reads
// the next rows while the UI thread appends a batch. A queued append owns its
// batch and shares the count of queued appends with the pipe, so it touches
// nothing the worker may destroy, whenever it runs; Finish, also run by the
// destructor, waits until every queued append has run. Batches reach the grid in
// order (queued calls from one thread keep their order). Each append measures its
// rows for the column sizing too, while the worker reads on (the UI thread idles
// through most of a fetch), so sizing after the last row costs a step per column.
class CConsoleGridSink::CRowPipe {
public:
    // `measured` is widened by every batch on the UI thread, and read there only.
    CRowPipe(CGridCtrl* grid, int columns, std::shared_ptr<CGridCtrl::MeasuredWidths> measured)
        : m_grid(grid), m_columns(columns), m_cells(size_t(columns)), m_views(size_t(columns)),
          m_measured(std::move(measured)), m_queue(std::make_shared<Queue>())
    {
    }
    ~CRowPipe() { Finish(); }
    CRowPipe(const CRowPipe&) = delete;
    CRowPipe& operator=(const CRowPipe&) = delete;

    // The cells of the next row; column 0 is the marker and stays empty. The
    // row before it goes into its block now.
    std::string* NextRow(std::intptr_t data)
    {
        Take();
        m_pending = true;
        m_pending_data = data;
        return m_cells.data();
    }
    // The row just filled does not go into the open block: time to hand over.
    bool Full() const { return m_pending && m_builder.HasOpenBlock() && !m_builder.Fits(PendingBytes(), m_columns); }

    // Hands every row taken so far over, and closes the open block.
    void Flush()
    {
        if (m_pending && m_builder.HasOpenBlock() && !m_builder.Fits(PendingBytes(), m_columns)) {
            // A row of its own, rather than a new block for one row.
            m_pending = false;
            CGridRow row(Views(), nullptr, m_columns);
            row.SetData(0, m_pending_data);
            m_rows.push_back(std::move(row));
        }
        Take();
        m_builder.Close();
        if (m_rows.empty())
            return;
        if (platform::IsUiThread()) { // nothing to overlap with: append at once
            Append(m_grid, m_rows, *m_measured);
            m_rows.clear();
            return;
        }
        auto batch = std::make_shared<std::vector<CGridRow>>(std::move(m_rows));
        m_rows.clear();
        m_rows.reserve(batch->size());
        std::shared_ptr<Queue> queue = m_queue;
        {
            std::unique_lock<std::mutex> hold(queue->lock);
            queue->idle.wait(hold, [&queue] { return queue->queued < kMaxQueued; });
            ++queue->queued;
        }
        CGridCtrl* grid = m_grid;
        platform::PostToUi([grid, batch, queue, measured = m_measured] {
            Append(grid, *batch, *measured);
            // Notified under the lock; the queue is the call's own share, so it is
            // there even when the worker has stopped waiting and gone.
            std::lock_guard<std::mutex> hold(queue->lock);
            --queue->queued;
            queue->idle.notify_all();
        });
    }

    // The measure of the rows handed over; read on the UI thread after Finish.
    std::shared_ptr<CGridCtrl::MeasuredWidths> Measured() const { return m_measured; }

    void Finish()
    {
        std::unique_lock<std::mutex> hold(m_queue->lock);
        m_queue->idle.wait(hold, [this] { return m_queue->queued == 0; });
    }

private:
    struct Queue {
        std::mutex lock;
        std::condition_variable idle;
        int queued = 0;
    };

    // On the UI thread: a batch into the grid and into the measure.
    static void Append(CGridCtrl* grid, std::vector<CGridRow>& rows, CGridCtrl::MeasuredWidths& measured)
    {
        const int first = grid->AppendRows(std::move(rows));
        grid->MeasureRows(first, grid->GetRowCount(), measured);
    }

    size_t PendingBytes() const
    {
        size_t bytes = 0;
        for (const std::string& cell : m_cells)
            bytes += cell.size();
        return bytes;
    }
    const std::string_view* Views()
    {
        for (size_t i = 0; i < m_cells.size(); ++i)
            m_views[i] = m_cells[i];
        return m_views.data();
    }
    // The filled row into the open block (a new one when it is full).
    void Take()
    {
        if (!m_pending)
            return;
        m_pending = false;
        m_rows.push_back(m_builder.Build(Views(), m_columns, m_pending_data));
    }

    CGridCtrl* m_grid;
    int m_columns;
    std::vector<std::string> m_cells;  // the row being filled
    std::vector<std::string_view> m_views;
    bool m_pending = false;
    std::intptr_t m_pending_data = 0;
    CGridRowBuilder m_builder;
    std::vector<CGridRow> m_rows;  // built, not handed over yet
    std::shared_ptr<CGridCtrl::MeasuredWidths> m_measured;
    std::shared_ptr<Queue> m_queue;
};

CConsoleGridSink::CConsoleGridSink(CGridCtrl* grid) : m_grid(grid) {}

CConsoleGridSink::~CConsoleGridSink() { End(); }

void CConsoleGridSink::Begin(const std::vector<std::string>& names)
{
    CGridCtrl* grid = m_grid;
    m_drawing_off = true;
    m_sized.clear();
    auto measured = std::make_shared<CGridCtrl::MeasuredWidths>();
    platform::SendToUi([grid, &names, measured] {
        grid->SetRedraw(false);
        grid->SetRowCount(0);
        grid->SetColumnCount(int(names.size()));
        grid->SetRowCount(1);
        grid->SetFixedRowCount(1);
        grid->SetFixedColumnCount(1);
        for (int c = 0; c < int(names.size()); ++c)
            grid->SetCellText(0, c, names[size_t(c)]);
        grid->MeasureRows(0, 1, *measured);
    });
    m_pipe = std::make_unique<CRowPipe>(grid, int(names.size()), std::move(measured));
}

std::string* CConsoleGridSink::NextRow(std::intptr_t data) { return m_pipe->NextRow(data); }
bool CConsoleGridSink::Full() const { return m_pipe && m_pipe->Full(); }

void CConsoleGridSink::Flush()
{
    if (m_pipe)
        m_pipe->Flush();
}

// The widths are set with End's call to the UI thread, from the measure of the
// batches; nothing draws or reads them in between.
void CConsoleGridSink::AutoSizeColumn(int col) { m_sized.push_back(col); }

void CConsoleGridSink::End()
{
    // No ending may leave a grid that never paints again.
    const std::shared_ptr<CGridCtrl::MeasuredWidths> measured = m_pipe ? m_pipe->Measured() : nullptr;
    m_pipe.reset();  // every batch is in (and measured) before the widths are set
    if (!m_drawing_off)
        return;
    m_drawing_off = false;
    CGridCtrl* grid = m_grid;
    const std::vector<int> sized = std::move(m_sized);
    m_sized.clear();
    platform::SendToUi([grid, &sized, &measured] {
        for (const int col : sized)
            measured ? grid->AutoSizeColumn(col, *measured) : grid->AutoSizeColumn(col);
        grid->SetRedraw(true, true);
    });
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
