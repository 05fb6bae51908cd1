/*
 * Builds the run report dialog: the report text in a fixed-width, selectable label inside a scroll
 * area on the left, and a column of two charts on the right with one line per run. One chart plots
 * speed against time and the other clearance. plotOf draws either quantity, chosen by a pointer to
 * a RunPlot member, so both charts share the same axis and range logic. An Ok button accepts the
 * dialog.
 */
#include "app/qt/RunReportBox.h"

#include <QChart>
#include <QChartView>
#include <QDialogButtonBox>
#include <QFontDatabase>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineSeries>
#include <QScrollArea>
#include <QValueAxis>
#include <QVBoxLayout>

#include <algorithm>

namespace vintrel {

namespace {

// A plot of one quantity over time, a line for each run.
QChartView* plotOf(const std::vector<RunPlot>& plots, const QString& title, const QString& unit,
                   const std::vector<double> RunPlot::*values, QWidget* parent) {
  // The chart goes to the view made at the end. Each axis and series added to the chart belongs to
  // it, so nothing here is deleted by hand.
  auto* chart = new QChart();
  chart->setTitle(title);
  auto* time = new QValueAxis();
  time->setTitleText(QStringLiteral("time (s)"));
  auto* value = new QValueAxis();
  value->setTitleText(unit);
  chart->addAxis(time, Qt::AlignBottom);
  chart->addAxis(value, Qt::AlignLeft);
  // Both start at zero because the axes always begin at the origin; they track the largest time
  // and value over all runs.
  double longest = 0.0, highest = 0.0;
  for (const RunPlot& plot : plots) {
    auto* series = new QLineSeries();
    series->setName(QString::fromStdString(plot.name));
    const std::vector<double>& ys = plot.*values;
    QList<QPointF> points;
    // A run whose times and values differ in length is cut to the shorter, so no point is read
    // past either vector.
    points.reserve(qsizetype(std::min(ys.size(), plot.times.size())));
    for (std::size_t i = 0; i < ys.size() && i < plot.times.size(); ++i) {
      points.append(QPointF(plot.times[i], ys[i]));
      longest = std::max(longest, plot.times[i]);
      highest = std::max(highest, ys[i]);
    }
    series->replace(points);
    chart->addSeries(series);
    series->attachAxis(time);
    series->attachAxis(value);
  }
  // The floors keep a usable range when no run has points or every value is zero: time spans at
  // least 1 s and value at least 0.1. The value axis gets 10% headroom, so a top speed of 2.0 m/s
  // gives 0 to 2.2.
  time->setRange(0.0, std::max(longest, 1.0));
  value->setRange(0.0, std::max(highest * 1.1, 0.1));
  auto* view = new QChartView(chart, parent);
  view->setRenderHint(QPainter::Antialiasing);
  view->setMinimumSize(420, 220);
  return view;
}

}  // namespace

RunReportBox::RunReportBox(const QString& text, const std::vector<RunPlot>& plots, QWidget* parent)
    : QDialog(parent) {
  setWindowTitle(QStringLiteral("Run Report"));
  auto* report = new QLabel(text);
  report->setFont(QFontDatabase::systemFont(QFontDatabase::FixedFont));
  report->setTextInteractionFlags(Qt::TextSelectableByMouse);
  report->setAlignment(Qt::AlignLeft | Qt::AlignTop);
  auto* scroll = new QScrollArea();
  scroll->setWidget(report);
  scroll->setMinimumWidth(360);
  auto* charts = new QVBoxLayout();
  // Both plots take the same runs and differ only in the RunPlot member they read.
  charts->addWidget(plotOf(plots, QStringLiteral("Speed"), QStringLiteral("m/s"), &RunPlot::speeds, this));
  charts->addWidget(plotOf(plots, QStringLiteral("Clearance"), QStringLiteral("m"), &RunPlot::clearances, this));
  auto* row = new QHBoxLayout();
  row->addWidget(scroll);
  // The stretch of 1 gives the charts whatever width the window has beyond the report's minimum.
  row->addLayout(charts, 1);
  auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok);
  connect(buttons, &QDialogButtonBox::accepted, this, &QDialog::accept);
  auto* layout = new QVBoxLayout(this);
  layout->addLayout(row, 1);
  layout->addWidget(buttons);
  resize(980, 560);
}

}  // namespace vintrel
