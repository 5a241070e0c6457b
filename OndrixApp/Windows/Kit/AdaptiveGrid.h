#pragma once
// A grid of items that uses as many columns as fit, each at least a given width, sharing the
// width equally; the items reflow when the grid is resized. GUI thread only.

#include <QGridLayout>
#include <QWidget>
#include <vector>

namespace ondrix {

class AdaptiveGrid final : public QWidget
{
    Q_OBJECT

public:
    // `minimumColumnWidth` and the `spacing` between items, in points.
    explicit AdaptiveGrid(int minimumColumnWidth, int spacing = 12, QWidget *parent = nullptr);

    // Appends `item`; the grid owns it.
    void add(QWidget *item);
    const std::vector<QWidget *> &items() const { return m_items; }
    // The number of columns at the present width (at least one).
    int columns() const { return m_columns; }
    // The columns that fit into `width`.
    static int columnsFor(int width, int minimumColumnWidth, int spacing);

protected:
    void resizeEvent(QResizeEvent *event) override;

private:
    void reflow();

    int m_minimumColumnWidth;
    int m_spacing;
    int m_columns = 1;
    QGridLayout *m_layout;
    std::vector<QWidget *> m_items;
};

} // namespace ondrix
