// A one-column report list whose rows carry a colour index 1 to 5 (the row's
// item data), drawn as a small numbered box in that colour in front of the
// row's text, which is drawn in the same colour. The settings dialog has two:
// the highlight keywords, where F2 renames the selected row and F5 or a click on
// its box moves its colour index on (1, 2, 3, 4, 5, 1, ...), and a read-only
// legend of the five colours, whose boxes show the row numbers.
//
// A label edit is handed to the owner's check (SetLabelCheck) before it is
// taken; a refused text leaves the old label. Owned by its parent widget; UI
// thread only.
#pragma once

#include <QTreeWidget>

#include <array>
#include <cstdint>
#include <functional>
#include <string>

class CKeywordColorListCtrl : public QTreeWidget {
    Q_OBJECT
public:
    // Answers whether the edited label `text` (internal text) may be taken.
    using LabelCheck = std::function<bool(const std::string& text)>;

    explicit CKeywordColorListCtrl(QWidget* parent = nullptr);

    // Colours are 0x00BBGGRR values; index 0 to 5 (1 to 5 are used). Any other
    // index is ignored, and reads as black.
    void SetColorEntry(int index, uint32_t colour);
    uint32_t GetColorEntry(int index) const;
    void SetReadOnly(bool readOnly);
    bool IsReadOnly() const { return m_read_only; }
    // Rows are kept in ascending order of their texts.
    void SetSorted(bool sorted);
    void SetLabelCheck(LabelCheck check) { m_label_check = std::move(check); }

    // Adds a row (internal text) with colour index `index` and returns it.
    QTreeWidgetItem* AddRow(const std::string& text, int index);
    static int ColorIndex(const QTreeWidgetItem* item);
    static void SetColorIndex(QTreeWidgetItem* item, int index);
    static std::string RowText(const QTreeWidgetItem* item);
    // The first selected row, or null.
    QTreeWidgetItem* FirstSelected() const;
    // Opens the label editor over `item`, unless the list is read-only.
    void EditLabel(QTreeWidgetItem* item);
    // The next colour index of `item`: index + 1, or 1 from 5 (and from anything
    // outside 1 to 4); sets m_modified.
    void AdvanceColor(QTreeWidgetItem* item);
    // Whether `pos` (viewport coordinates) lies on the colour box of `item`.
    bool IsOnColorBox(const QTreeWidgetItem* item, const QPoint& pos) const;
    // Called by the label editor with the text to check; true when taken.
    bool CheckLabel(const std::string& text) const;
    void KeepSorted();

    // The user changed a class or renamed a row.
    uint8_t m_modified = 0;

    // Width of the box area in front of the text, in pixels.
    static constexpr int kBoxWidth = 16;

protected:
    void keyPressEvent(QKeyEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseDoubleClickEvent(QMouseEvent* event) override;

private:
    bool ClickOnBox(QMouseEvent* event);

    std::array<uint32_t, 6> m_color_table{};
    bool m_read_only = false;
    bool m_sorted = false;
    LabelCheck m_label_check;
};
