/*
 * Places the items row by row in the order they were added, with a column count worked out from
 * the width at each resize. Adding an item or changing the count places them all again.
 */
#include "OndrixApp/Windows/Kit/AdaptiveGrid.h"

#include <QResizeEvent>
#include <algorithm>

namespace ondrix {

AdaptiveGrid::AdaptiveGrid(int minimumColumnWidth, int spacing, QWidget *parent)
    : QWidget(parent), m_minimumColumnWidth(std::max(1, minimumColumnWidth)), m_spacing(spacing),
      m_layout(new QGridLayout(this))
{
    m_layout->setContentsMargins(0, 0, 0, 0);
    m_layout->setSpacing(spacing);
}

// The extra spacing stands in for the gap the last column lacks: width 500, minimum 200 and
// spacing 12 give 512 / 212 = 2.
int AdaptiveGrid::columnsFor(int width, int minimumColumnWidth, int spacing)
{
    // n columns need n × minimum + (n − 1) × spacing.
    return std::max(1, (width + spacing) / std::max(1, minimumColumnWidth + spacing));
}

void AdaptiveGrid::add(QWidget *item)
{
    item->setParent(this);
    m_items.push_back(item);
    reflow();
}

void AdaptiveGrid::resizeEvent(QResizeEvent *event)
{
    QWidget::resizeEvent(event);
    const int columns = columnsFor(event->size().width(), m_minimumColumnWidth, m_spacing);
    if (columns != m_columns) {
        m_columns = columns;
        reflow();
    }
}

void AdaptiveGrid::reflow()
{
    for (QWidget *item : m_items)
        m_layout->removeWidget(item);
    // QGridLayout never lowers its column count, so columns left from a wider arrangement would
    // keep their minimum width and stretch, taking space while empty.
    for (int column = 0; column < m_layout->columnCount(); ++column) {
        m_layout->setColumnStretch(column, 0);
        m_layout->setColumnMinimumWidth(column, 0);
    }
    for (size_t i = 0; i < m_items.size(); ++i)
        m_layout->addWidget(m_items[i], int(i) / m_columns, int(i) % m_columns);
    for (int column = 0; column < m_columns; ++column) {
        m_layout->setColumnStretch(column, 1);
        m_layout->setColumnMinimumWidth(column, m_minimumColumnWidth);
    }
}

} // namespace ondrix
