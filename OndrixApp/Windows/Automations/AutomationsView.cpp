/*
 * Builds the two columns of the automations window and keeps both in step with the selected id
 * that AppModel holds. A row picked in the sidebar only writes that id; the model's signals then
 * run showSelection() and showDetail(), which mark the row and choose between the detail pane and
 * the gallery. A changed list takes the same path, so both functions must cope with an id the list
 * does not hold. While showSelection() touches the list it raises m_showingSelection, which keeps
 * its own change from being reported back as the user's.
 */
#include "OndrixApp/Windows/Automations/AutomationsView.h"

#include "OndrixApp/Models/AppModel.h"
#include "OndrixApp/Models/Lists/AutomationListModel.h"
#include "OndrixApp/Views/Symbol.h"
#include "OndrixApp/Windows/Automations/AutomationDetail.h"
#include "OndrixApp/Windows/Automations/AutomationEditing.h"
#include "OndrixApp/Windows/Automations/AutomationGallery.h"
#include "OndrixApp/Windows/Automations/AutomationIcon.h"
#include "OndrixApp/Windows/Kit/WindowText.h"

#include <QApplication>
#include <QHBoxLayout>
#include <QItemSelectionModel>
#include <QLabel>
#include <QListView>
#include <QPainter>
#include <QPushButton>
#include <QScrollArea>
#include <QSplitter>
#include <QStackedWidget>
#include <QStyledItemDelegate>
#include <QVBoxLayout>
#include <algorithm>
#include <utility>

namespace ondrix {

namespace {

// A sidebar row: the icon, 18 points wide in the accent colour, then the name (13 points,
// medium) over the schedule line (10 points, secondary) when there is one.
class AutomationRowDelegate final : public QStyledItemDelegate
{
public:
    // With these sizes a row is at least 18 + 2 * 6 = 30 points high; text taller than the icon
    // raises that in sizeHint().
    static constexpr int kIconSize = 18;
    static constexpr int kSpacing = 8;
    static constexpr int kPadding = 6;

    using QStyledItemDelegate::QStyledItemDelegate;

    // Lays the row out by hand from option.rect. The fonts and the one point between the lines
    // must match sizeHint(), or the text no longer fits the height the list reserved.
    void paint(QPainter *painter, const QStyleOptionViewItem &option,
               const QModelIndex &index) const override
    {
        // The copy serves only to draw the style's row background. Its text and icon are emptied
        // because both are painted below in this row's own layout.
        QStyleOptionViewItem background = option;
        initStyleOption(&background, index);
        background.text.clear();
        background.icon = QIcon();
        const QWidget *widget = option.widget;
        QStyle *style = widget ? widget->style() : QApplication::style();
        style->drawPrimitive(QStyle::PE_PanelItemViewItem, &background, painter, widget);

        const bool selected = option.state & QStyle::State_Selected;
        const QPalette &palette = option.palette;
        // On a selected row all three colours become the highlighted text colour: the accent is
        // the highlight colour itself and would vanish against the selection.
        const QColor text = palette.color(selected ? QPalette::HighlightedText : QPalette::Text);
        const QColor secondary = selected ? text : palette.color(QPalette::PlaceholderText);
        const QColor accent = selected ? text : palette.color(QPalette::Highlight);

        const QRect area = option.rect.adjusted(kSpacing, kPadding, -kSpacing, -kPadding);
        // QRect::center() rounds down for even heights, hence the + 1. A row from y 0 to 29 has
        // its centre at 14, so the icon starts at 14 - 9 + 1 = 6 and leaves 6 points above and
        // below.
        const QRect iconRect(area.left(), option.rect.center().y() - kIconSize / 2 + 1, kIconSize,
                             kIconSize);
        const std::string icon = index.data(AutomationListModel::IconRole).toString().toStdString();
        automationIcon(icon, accent).paint(painter, iconRect);

        // right() is the last column inside the rectangle, so + 1 steps past it. In a row starting
        // at x 0 the icon covers 8 to 25 and the text begins at 26 + 8 = 34.
        const int textLeft = iconRect.right() + 1 + kSpacing;
        // Cut to what one line shows before it is measured: a name can be megabytes.
        const QString name = windowtext::shownLine(index.data(Qt::DisplayRole).toString());
        const QString schedule = index.data(AutomationListModel::ScheduleRole).toString();
        const QFont nameFont = windowtext::font(13, QFont::Medium);
        const QFont scheduleFont = windowtext::font(10);
        const QFontMetrics nameMetrics(nameFont);
        const QFontMetrics scheduleMetrics(scheduleFont);
        // A very narrow row would give a negative width, so it stops at zero.
        const int width = std::max(0, area.right() + 1 - textLeft);
        const int height =
            nameMetrics.height() + (schedule.isEmpty() ? 0 : 1 + scheduleMetrics.height());
        int top = option.rect.center().y() - height / 2 + 1;

        // The list paints its rows with one painter, so the font and pen set here must not leak
        // into the next row.
        painter->save();
        painter->setFont(nameFont);
        painter->setPen(text);
        painter->drawText(QRect(textLeft, top, width, nameMetrics.height()),
                          Qt::AlignLeft | Qt::AlignVCenter,
                          nameMetrics.elidedText(name, Qt::ElideRight, width));
        if (!schedule.isEmpty()) {
            top += nameMetrics.height() + 1;
            painter->setFont(scheduleFont);
            painter->setPen(secondary);
            painter->drawText(QRect(textLeft, top, width, scheduleMetrics.height()),
                              Qt::AlignLeft | Qt::AlignVCenter,
                              scheduleMetrics.elidedText(schedule, Qt::ElideRight, width));
        }
        painter->restore();
    }

    // Must reckon the text height as paint() does. The width is only the sidebar's preferred one;
    // paint() goes by the rectangle it is given.
    QSize sizeHint(const QStyleOptionViewItem &, const QModelIndex &index) const override
    {
        const QFontMetrics nameMetrics(windowtext::font(13, QFont::Medium));
        const QFontMetrics scheduleMetrics(windowtext::font(10));
        const bool scheduled = !index.data(AutomationListModel::ScheduleRole).toString().isEmpty();
        const int text = nameMetrics.height() + (scheduled ? 1 + scheduleMetrics.height() : 0);
        return QSize(AutomationsView::kSidebarWidth, std::max(kIconSize, text) + 2 * kPadding);
    }
};

} // namespace

// The list model is created in the initialiser list, ahead of the connections in the body, and the
// view's handlers count on that order.
AutomationsView::AutomationsView(AppModel &app, Clock clock, QWidget *parent)
    : QWidget(parent), m_app(app),
      m_clock(clock ? std::move(clock) : Clock([] { return Date::now(); })),
      m_rows(new AutomationListModel(app, this))
{
    auto *outer = new QHBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    m_splitter = new QSplitter(Qt::Horizontal, this);
    m_splitter->setChildrenCollapsible(false);
    outer->addWidget(m_splitter);

    m_splitter->addWidget(makeSidebar());

    // The stack keeps the gallery as a permanent page; showDetail() adds and removes at most one
    // detail pane beside it.
    m_detailColumn = new QStackedWidget(m_splitter);
    m_galleryScroll = new QScrollArea(m_detailColumn);
    m_galleryScroll->setObjectName(QStringLiteral("galleryScroll"));
    m_galleryScroll->setWidgetResizable(true);
    m_galleryScroll->setFrameShape(QFrame::NoFrame);
    m_galleryScroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    // Created without a parent because setWidget() below hands it to the scroll area, which then
    // owns it.
    m_gallery = new AutomationGallery(app);
    m_galleryScroll->setWidget(m_gallery);
    m_detailColumn->addWidget(m_galleryScroll);
    m_splitter->addWidget(m_detailColumn);
    // Extra width goes to the detail column alone, so the sidebar keeps its size when the window
    // grows. The start sizes are 250 and 900 - 250 = 650.
    m_splitter->setStretchFactor(0, 0);
    m_splitter->setStretchFactor(1, 1);
    m_splitter->setSizes({kSidebarWidth, 900 - kSidebarWidth});

    // The list model resets its rows first (it connected first), then the view follows.
    connect(&app, &AppModel::automationsChanged, this, [this] {
        // Resetting the list model drops the list's selection, so the row is marked again even
        // though the selected id is the same.
        showSelection();
        showDetail();
    });
    connect(&app, &AppModel::selectedAutomationIDChanged, this, [this] {
        showSelection();
        showDetail();
    });
    // The model may already hold a selection when the view is made, and no signal would announce
    // it.
    showSelection();
    showDetail();
}

QWidget *AutomationsView::makeSidebar()
{
    auto *sidebar = new QWidget(this);
    sidebar->setObjectName(QStringLiteral("sidebar"));
    sidebar->setMinimumWidth(kSidebarMinimumWidth);
    auto *column = new QVBoxLayout(sidebar);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);

    QLabel *section = windowtext::fixedLabel(QStringLiteral("Automations"),
                                             windowtext::font(11, QFont::DemiBold), sidebar);
    section->setObjectName(QStringLiteral("sectionHeader"));
    section->setContentsMargins(10, 10, 10, 4);
    windowtext::setSecondary(*section);
    column->addWidget(section);

    m_list = new QListView(sidebar);
    m_list->setObjectName(QStringLiteral("automationList"));
    m_list->setAccessibleName(QStringLiteral("Automations"));
    m_list->setModel(m_rows);
    m_list->setItemDelegate(new AutomationRowDelegate(m_list));
    m_list->setSelectionMode(QAbstractItemView::SingleSelection);
    m_list->setEditTriggers(QAbstractItemView::NoEditTriggers);
    m_list->setFrameShape(QFrame::NoFrame);
    m_list->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    // Rows with a schedule line are taller than those without, so the list has to ask for each
    // row's height.
    m_list->setUniformItemSizes(false);
    column->addWidget(m_list, 1);
    // A row chosen by click or keys becomes the model's selection. The current row alone is not
    // enough: the list makes its first row current when it takes the focus, which chooses nothing.
    connect(m_list->selectionModel(), &QItemSelectionModel::selectionChanged, this, [this] {
        // Changes made by showSelection() come from the model already and must not be written back
        // to it.
        if (m_showingSelection)
            return;
        const QModelIndexList rows = m_list->selectionModel()->selectedRows();
        // An emptied selection is ignored, so clearing the list leaves the model's selected id as
        // it was.
        if (rows.size() != 1)
            return;
        if (const std::optional<Automation> automation = m_rows->item(rows.front().row()))
            m_app.setSelectedAutomationID(automation->id);
    });

    auto *bar = new QWidget(sidebar);
    bar->setObjectName(QStringLiteral("bottomBar"));
    auto *barRow = new QHBoxLayout(bar);
    barRow->setContentsMargins(8, 8, 8, 8);
    m_newButton = new QPushButton(Symbol::icon(QStringLiteral("plus")),
                                  QStringLiteral("New automation"), bar);
    m_newButton->setObjectName(QStringLiteral("newAutomation"));
    m_newButton->setFlat(true);
    m_newButton->setAutoDefault(false);
    connect(m_newButton, &QPushButton::clicked, this, &AutomationsView::newAutomation);
    barRow->addWidget(m_newButton);
    barRow->addStretch();
    column->addWidget(bar);
    return sidebar;
}

void AutomationsView::newAutomation()
{
    // The id is made here and not by the store, which is what allows selecting the automation
    // before it has been written.
    const Automation draft = newAutomationDraft(UUID::random(), m_clock());
    // Stored on the model's store queue. Until the list holds it, and for good when it could
    // not be stored (nothing is said), the selection below names an id the list does not hold,
    // so the gallery stays.
    m_app.addAutomation(draft, m_clock());
    m_app.setSelectedAutomationID(draft.id);
}

AutomationDetail *AutomationsView::detail() const
{
    return m_detail;
}

void AutomationsView::showSelection()
{
    // Stays raised until the last change to the list is made, since selectionChanged arrives
    // during these calls.
    m_showingSelection = true;
    const std::optional<UUID> &selected = m_app.selectedAutomationID();
    const int row = selected ? m_rows->rowOf(*selected) : -1;
    QItemSelectionModel *selection = m_list->selectionModel();
    if (row < 0) {
        // Reached with nothing selected and also with an id that has no row yet, as right after
        // newAutomation().
        selection->clear();
    } else {
        const QModelIndex index = m_rows->index(row);
        selection->setCurrentIndex(index, QItemSelectionModel::ClearAndSelect);
        // The selected row may lie outside the visible part, for instance a new automation
        // appended to a long list.
        m_list->scrollTo(index);
    }
    m_showingSelection = false;
}

// Ends in one of three ways: the present pane is kept, a new one replaces it, or the gallery
// shows. Both the selected id and the list decide, so it runs when either changes.
void AutomationsView::showDetail()
{
    const std::optional<UUID> &selected = m_app.selectedAutomationID();
    const std::vector<Automation> &automations = m_app.automations();
    const auto found =
        selected
            ? std::find_if(automations.begin(), automations.end(),
                           [&](const Automation &automation) { return automation.id == *selected; })
            : automations.end();
    // Being in the list is required as well as the matching id: the pane of an automation that has
    // left the list goes, even while its id is still selected.
    if (found != automations.end() && m_detail && m_detail->automationID() == *selected) {
        m_detailColumn->setCurrentWidget(m_detail);
        return;
    }
    if (m_detail) {
        // The pane may be the sender of the change that drops it (its Delete button).
        m_detailColumn->removeWidget(m_detail);
        m_detail->hide();
        m_detail->deleteLater();
        // The QPointer would turn null only once the deferred deletion runs; detail() has to stop
        // returning this pane at once.
        m_detail = nullptr;
    }
    if (found == automations.end()) {
        m_detailColumn->setCurrentWidget(m_galleryScroll);
        return;
    }
    m_detail = new AutomationDetail(m_app, *found, m_clock, m_detailColumn);
    m_detail->setObjectName(QStringLiteral("automationDetail"));
    m_detailColumn->addWidget(m_detail);
    m_detailColumn->setCurrentWidget(m_detail);
}

} // namespace ondrix
