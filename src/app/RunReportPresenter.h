#pragma once

#include <string>
#include <vector>

#include "app/RunPlot.h"

namespace vintrel {

// Shows a run report with plots of each run's speed and clearance over time: a backend that can
// draw plots registers one; without one (headless, the batch tool) the report is a message box.
class RunReportPresenter {
 public:
  virtual ~RunReportPresenter() = default;
  virtual void showRunReport(const std::string& text, const std::vector<RunPlot>& plots) = 0;
};

// The presenter the window uses from now on (null: none). The backend that registers one clears
// it before the presenter goes.
void setRunReportPresenter(RunReportPresenter* presenter);
RunReportPresenter* runReportPresenter();

}  // namespace vintrel
