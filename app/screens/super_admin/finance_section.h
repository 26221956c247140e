// "Moliya": the network's income, expense and net profit for the period the
// server picks, a per-branch table, and the report download that saves the
// server's CSV of that period into the user's Downloads folder. The busy mark
// and the last download's status line belong to the section.
#pragma once

#include <QtWidgets/QWidget>

#include <QCoro/QCoroTask>
#include <optional>

#include "core/models/stats_models.h"
#include "state/consumer_widget.h"

class AppButton;
class AppText;
class LazyListView;
class Refreshable;

class NetworkFinanceSection : public state::ConsumerWidget {
  Q_OBJECT
 public:
  enum class StatusKind { saved, failed };

  explicit NetworkFinanceSection(QWidget* parent = nullptr);
  LazyListView* list() const { return list_; }
  Refreshable* refresher() const { return refresh_; }
  AppButton* downloadButton() const { return download_; }
  bool busy() const { return busy_; }
  std::optional<QString> status() const { return status_; }
  StatusKind statusKind() const { return statusKind_; }

 protected:
  void build() override;

 private:
  void relist();
  void download();
  QCoro::Task<void> runDownload(NetworkFinance onScreen);

  state::AsyncValue<NetworkFinance> finance_;
  LazyListView* list_;
  Refreshable* refresh_;
  AppButton* download_;
  QWidget* header_;
  AppText* headerText_;
  bool busy_ = false;
  std::optional<QString> status_;
  StatusKind statusKind_ = StatusKind::saved;
};
