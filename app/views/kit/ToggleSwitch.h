#pragma once

#include <QAbstractButton>

// A small on/off switch. It shows the state it is given and reports the user's flip; the
// owner sets the state it should show afterwards.
class ToggleSwitch final : public QAbstractButton
{
    Q_OBJECT

public:
    explicit ToggleSwitch(const QString &accessibleName, QWidget *parent = nullptr);

    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent *event) override;
};
