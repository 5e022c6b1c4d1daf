#pragma once

#include "charge/history/HistoryRecord.h"

#include <QList>
#include <QWidget>

// A session's power over time: each minute's mean as a line, its minimum to
// maximum as a band behind it, local time along the bottom and kW up the
// side.
class PowerCurve : public QWidget {
    Q_OBJECT
public:
    explicit PowerCurve(QWidget* parent = nullptr);

    void SetSamples(const QList<SampleRecord>& samples);
    const QList<SampleRecord>& Samples() const { return samples_; }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    QList<SampleRecord> samples_;
};
