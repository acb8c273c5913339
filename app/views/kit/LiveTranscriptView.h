#pragma once

#include <QAbstractScrollArea>
#include <QList>
#include <QString>

// Shows a transcript that grows while it is spoken, read-only, wrapped at the view's width.
// Only the lines from the first change on are laid out again, so a change at the end of a
// long transcript costs what it costs in a short one; only the visible lines are drawn. While
// the end is in view the view keeps following it.
class LiveTranscriptView final : public QAbstractScrollArea
{
    Q_OBJECT

public:
    explicit LiveTranscriptView(QWidget *parent = nullptr);

    void setText(const QString &text);
    QString text() const { return m_text; }
    // Extra space between two lines, in pixels.
    void setLineSpacing(int spacing);

    struct Line
    {
        qsizetype start = 0;
        qsizetype length = 0;
    };
    const QList<Line> &lines() const { return m_lines; }
    // Lines laid out by the last change: the cost of that change.
    qsizetype linesLaidOutLastTime() const { return m_laidOut; }

protected:
    void paintEvent(QPaintEvent *event) override;
    bool viewportEvent(QEvent *event) override;
    void changeEvent(QEvent *event) override;

private:
    void layOutFrom(qsizetype firstLine);
    qsizetype lineAt(qsizetype position) const;
    qreal linePitch() const;
    void updateScrollRange(bool followEnd);

    QString m_text;
    QList<Line> m_lines;
    int m_lineSpacing = 0;
    int m_layoutWidth = -1;
    qsizetype m_laidOut = 0;
};
