#pragma once
// A read-only view of one formatted text, light enough to have one per block of an answer: it
// paints its own QTextDocument, wraps it to its width (or keeps every line whole), tells a layout
// the height it needs at a given width, lets the user select and copy the text, and reports
// clicks on links without opening them. Its contents margins pad the text. GUI thread only.

#include <QColor>
#include <QTextCursor>
#include <QWidget>

class QTextDocument;

namespace ondrix {

class RichTextLabel final : public QWidget
{
    Q_OBJECT

public:
    explicit RichTextLabel(QWidget *parent = nullptr);
    ~RichTextLabel() override;

    // The text shown; fill it through a QTextCursor, then call contentChanged().
    QTextDocument *document() const { return m_document; }
    // Drops the selection and the measurements after the document or its default font changed.
    void contentChanged();
    // How many of the label's top rows keep their pixels when text is only added at the end of
    // the document: those above its last line as painted now. Ask before adding the text; 0 when
    // the text is not laid out as it was painted.
    int keptAboveAppending() const;
    // contentChanged() after text was only added at the end, repainting the label below the
    // `keptAbove` rows keptAboveAppending() gave (a streamed paragraph grows every frame).
    void contentAppended(int keptAbove);

    // Whether lines wrap at the label's width (the default) or stay whole, making the label as
    // wide as its longest line.
    bool wrapping() const { return m_wrapping; }
    void setWrapping(bool wrapping);

    // The widest the text may get before it wraps (the label asks for no more); none when 0.
    void setMaximumTextWidth(int width);

    // The colour of text without a colour of its own; the palette's text colour when invalid.
    void setTextColor(const QColor &color);

    // The selected text, as plain text; empty when nothing is selected.
    QString selectedText() const;

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;
    bool hasHeightForWidth() const override { return m_wrapping; }
    int heightForWidth(int width) const override;

signals:
    // A link was pressed and released: its address as written in the document.
    void linkActivated(const QString &href);

protected:
    void paintEvent(QPaintEvent *event) override;
    void mousePressEvent(QMouseEvent *event) override;
    void mouseMoveEvent(QMouseEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;
    void mouseDoubleClickEvent(QMouseEvent *event) override;
    void keyPressEvent(QKeyEvent *event) override;
    void contextMenuEvent(QContextMenuEvent *event) override;

private:
    // Drops the selection and the measurements.
    void dropMeasures();
    // The text's width for a label `width` wide, and the document laid out at it.
    int textWidthFor(int width) const;
    void layOutAt(int textWidth) const;
    int naturalWidth() const;
    void layOutForPainting() const;
    QPointF documentPoint(const QPoint &widgetPoint) const;
    QString anchorAt(const QPoint &widgetPoint) const;
    int positionAt(const QPoint &widgetPoint) const;
    void copySelection() const;

    QTextDocument *m_document; // child
    bool m_wrapping = true;
    int m_maximumTextWidth = 0;
    QColor m_textColor;
    QTextCursor m_selection;
    bool m_selecting = false;
    QString m_pressedAnchor;
    // Measurements, dropped whenever the content changes.
    mutable int m_naturalWidth = -1;
    mutable int m_naturalHeight = 0;
    mutable int m_laidOutWidth = -2; // the text width the document is laid out at
    mutable int m_measuredWidth = -1;
    mutable int m_measuredHeight = 0;
};

} // namespace ondrix
