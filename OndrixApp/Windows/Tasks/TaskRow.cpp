#include "OndrixApp/Windows/Tasks/TaskRow.h"

#include "OndrixApp/Models/Lists/TaskListModel.h"
#include "OndrixApp/Views/Chat/PanelStyle.h"
#include "OndrixApp/Views/Symbol.h"
#include "OndrixApp/Windows/Kit/WindowText.h"
#include "OndrixApp/Windows/Tasks/StatusBadge.h"
#include "OndrixApp/Windows/Tasks/TaskTexts.h"

#include <QAbstractItemView>
#include <QApplication>
#include <QFontMetrics>
#include <QHelpEvent>
#include <QPainter>
#include <QToolTip>
#include <algorithm>

namespace ondrix {

namespace {

QFont titleFont()
{
    return panelstyle::systemFont(13, QFont::Medium);
}

QFont activityFont()
{
    return panelstyle::systemFont(11);
}

QFont elapsedFont()
{
    return panelstyle::systemFont(10);
}

// Between the three lines.
constexpr int kLineSpacing = 2;
// The badge sits this much lower than the title's top.
constexpr int kBadgeTop = 2;

} // namespace

TaskRow::TaskRow(Clock now, QObject *parent) : QStyledItemDelegate(parent), m_now(std::move(now)) {}

TaskRow::Texts TaskRow::texts(const QModelIndex &index) const
{
    const Date createdAt{index.data(TaskListModel::CreatedAtRole).toDouble()};
    // A title can be megabytes (the agent's tools and an edited file make tasks): only what one
    // line can show is taken from the record, before anything is measured.
    const auto *model = qobject_cast<const TaskListModel *>(index.model());
    const TaskSnapshot record = model ? model->task(index.row()) : nullptr;
    if (!record)
        return Texts{
            .title = {}, .activity = {}, .elapsed = tasktexts::elapsed(m_now() - createdAt)};
    return Texts{
        .title = windowtext::shownLine(record->title),
        .activity = windowtext::shownLine(record->activity()),
        .elapsed = tasktexts::elapsed(m_now() - createdAt),
    };
}

void TaskRow::paint(QPainter *painter, const QStyleOptionViewItem &option,
                    const QModelIndex &index) const
{
    // The style draws the row's background, selection and focus; the content is drawn here.
    QStyleOptionViewItem background(option);
    initStyleOption(&background, index);
    background.text.clear();
    background.icon = QIcon();
    const QWidget *widget = option.widget;
    QStyle *style = widget ? widget->style() : QApplication::style();
    style->drawControl(QStyle::CE_ItemViewItem, &background, painter, widget);

    const bool selected = option.state & QStyle::State_Selected;
    const QPalette &palette = option.palette;
    const QColor text =
        selected ? palette.color(QPalette::HighlightedText) : palette.color(QPalette::WindowText);
    const QColor secondary = panelstyle::withAlpha(text, selected ? 0.8 : 0.55);
    const QColor tertiary = panelstyle::withAlpha(text, selected ? 0.65 : 0.35);

    const QRect content = option.rect.adjusted(kHorizontalPadding, kVerticalPadding,
                                               -kHorizontalPadding, -kVerticalPadding);
    const auto status = TaskStatus(index.data(TaskListModel::StatusRole).toInt());
    // On the selection's fill every badge takes the selected text's colour, as the texts do.
    const QIcon badge = selected ? Symbol::icon(StatusBadge::symbolName(status), text)
                                 : StatusBadge::icon(status, palette);
    badge.paint(painter, QRect(content.left(), content.top() + kBadgeTop, kBadgeSize, kBadgeSize));

    const Texts lines = texts(index);
    const int left = content.left() + kBadgeSize + kSpacing;
    const int width = std::max(0, content.right() - left + 1);
    int top = content.top();
    const auto drawLine = [&](const QString &line, const QFont &font, const QColor &colour) {
        const QFontMetrics metrics(font);
        painter->setFont(font);
        painter->setPen(colour);
        // One line each (shownLine has made line breaks spaces).
        painter->drawText(QRect(left, top, width, metrics.height()), Qt::AlignLeft | Qt::AlignTop,
                          metrics.elidedText(line, Qt::ElideRight, width));
        top += metrics.height() + kLineSpacing;
    };
    painter->save();
    drawLine(lines.title, titleFont(), text);
    drawLine(lines.activity, activityFont(), secondary);
    drawLine(lines.elapsed, elapsedFont(), tertiary);
    painter->restore();
}

bool TaskRow::helpEvent(QHelpEvent *event, QAbstractItemView *view,
                        const QStyleOptionViewItem &option, const QModelIndex &index)
{
    const auto *model = qobject_cast<const TaskListModel *>(index.model());
    const TaskSnapshot record = model ? model->task(index.row()) : nullptr;
    if (!event || event->type() != QEvent::ToolTip || !record)
        return QStyledItemDelegate::helpEvent(event, view, option, index);
    // The whole title as far as a tip can show it, never the megabytes a title can hold.
    QToolTip::showText(event->globalPos(), windowtext::shownText(record->title, kMostTipCharacters),
                       view);
    return true;
}

QSize TaskRow::sizeHint(const QStyleOptionViewItem &, const QModelIndex &) const
{
    const int lines = QFontMetrics(titleFont()).height() + QFontMetrics(activityFont()).height() +
                      QFontMetrics(elapsedFont()).height() + 2 * kLineSpacing;
    return QSize(kHorizontalPadding * 2 + kBadgeSize + kSpacing + 120,
                 kVerticalPadding * 2 + std::max(lines, kBadgeTop + kBadgeSize));
}

} // namespace ondrix
