#pragma once

#include <QAbstractButton>

class ActivitySpinner;

// The main button: an ink capsule with white content, a symbol (or a spinning activity
// indicator) and a title, all of the capsule clickable.
class RecordButton final : public QAbstractButton
{
    Q_OBJECT

public:
    explicit RecordButton(QWidget *parent = nullptr);

    // An empty symbol shows the spinner instead.
    void setContent(const QString &symbol, const QString &title);
    QString symbol() const { return m_symbol; }
    bool isSpinning() const { return m_symbol.isEmpty(); }

protected:
    void paintEvent(QPaintEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;

private:
    QRect symbolBox() const;

    QString m_symbol;
    ActivitySpinner *m_spinner;
};
