#pragma once
// How a row of the background tasks list looks: the task's status badge at the top left, and
// beside it, one under the other, the title (13 points, medium weight, one line), the activity
// line (11 points, secondary, one line) and how long ago the task was made (10 points, tertiary),
// counted to the time the list was last brought up to date. A delegate of TaskListModel's rows;
// the list's timer moves that time on while the list is on screen. GUI thread only.

#include "OndrixCore/Foundation/Date.h"

#include <QString>
#include <QStyledItemDelegate>
#include <functional>

namespace ondrix {

class TaskRow final : public QStyledItemDelegate
{
    Q_OBJECT

public:
    static constexpr int kBadgeSize = 14;
    // Between the badge and the texts.
    static constexpr int kSpacing = 8;
    // Around the row's content: the list's row insets, and the 2 points above and below.
    static constexpr int kHorizontalPadding = 10;
    static constexpr int kVerticalPadding = 6;
    // The most characters of a title its row's tip shows.
    static constexpr qsizetype kMostTipCharacters = 500;

    // What the row counts the elapsed time to.
    using Clock = std::function<Date()>;

    explicit TaskRow(Clock now, QObject *parent = nullptr);

    // The three lines a row shows for a row of TaskListModel.
    struct Texts
    {
        QString title;
        QString activity;
        QString elapsed;
    };
    Texts texts(const QModelIndex &index) const;

    void paint(QPainter *painter, const QStyleOptionViewItem &option,
               const QModelIndex &index) const override;
    QSize sizeHint(const QStyleOptionViewItem &option, const QModelIndex &index) const override;
    // The tip of a row: its title, cut to what a tip shows.
    bool helpEvent(QHelpEvent *event, QAbstractItemView *view, const QStyleOptionViewItem &option,
                   const QModelIndex &index) override;

private:
    Clock m_now;
};

} // namespace ondrix
