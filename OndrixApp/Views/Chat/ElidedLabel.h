#pragma once
// One line of plain text that never wraps and never widens its row: when the text is wider than
// the label, its middle gives way to "…". GUI thread only.

#include <QString>
#include <QWidget>

namespace ondrix {

class ElidedLabel final : public QWidget
{
    Q_OBJECT

public:
    explicit ElidedLabel(QWidget *parent = nullptr);

    // The whole text; line breaks show as spaces.
    const QString &text() const { return m_text; }
    void setText(const QString &text);

    // The text as it is drawn at the label's width.
    QString shownText() const;

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

protected:
    void paintEvent(QPaintEvent *event) override;
    void changeEvent(QEvent *event) override;

private:
    QString m_text;
};

} // namespace ondrix
