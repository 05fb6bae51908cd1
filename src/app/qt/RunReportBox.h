#pragma once

#include <QDialog>
#include <QString>

#include <vector>

#include "app/RunPlot.h"

namespace vintrel {

// The run report in a box: the report's text beside two plots over time, each run's speed and
// its clearance to the nearest wall, drawn with Qt's charts.
class RunReportBox : public QDialog {
  Q_OBJECT

 public:
  RunReportBox(const QString& text, const std::vector<RunPlot>& plots, QWidget* parent);
};

}  // namespace vintrel
