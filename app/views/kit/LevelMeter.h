#pragma once

#include <QProgressBar>

// The microphone's input level as a short rounded bar: a track in the hairline colour filled in
// the recording colour. A progress bar underneath, so screen readers read it as a value.
class LevelMeter final : public QProgressBar
{
    Q_OBJECT

public:
    explicit LevelMeter(QWidget *parent = nullptr);

    // `level` from 0 (silence) to 1 (loud); other values are held to that range.
    void setLevel(float level);

protected:
    void paintEvent(QPaintEvent *event) override;
};
