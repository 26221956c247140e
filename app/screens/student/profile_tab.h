// The "Profil" tab of the student workspace: who the student is (header with
// initials, branch and the Team Lead badge), three progress tiles, the
// month's payment, the downloaded offline content with the download's
// progress and the writes waiting to be sent, account details, the row that
// opens the notifications and "Chiqish". Each card follows its own provider.
#pragma once

#include <QtCore/QDateTime>

#include <functional>
#include <optional>

#include "core/me_profile.h"
#include "core/models/finance_models.h"
#include "core/offline_package.h"
#include "state/consumer_widget.h"

class QVBoxLayout;

// The grouped sum of a payment's amount label: its leading number (digits,
// grouping blanks and one "."), grouped by formatMoney; a label that does
// not start with a number as it is.
QString paymentSumText(const QString& amountLabel);
// The payment rows as shown: (label, value) in order.
std::vector<std::pair<QString, QString>> paymentRows(const MyPaymentState& s);
// The chip's label: "Faol · to'langan" when paid and not blocked, else the server's.
QString paymentChipLabel(const MyPaymentState& s);
// The danger notice of a blocked month, none otherwise.
std::optional<QString> paymentBlockNotice(const MyPaymentState& s);
// Day, month name and year in Tashkent time: "1-fevral 2026".
QString profileDate(const QDateTime& at);
// The account rows (label, value) of a profile; "Holat" last, its value the chip's text.
std::vector<std::pair<QString, QString>> profileInfoRows(const MeProfile& p);
// The header's second line: the branch name, else the role's title.
QString profileSubtitle(const MeProfile& p);
// The profile's items by arrangement: one list per column (or grid) in order.
// "column" (compact), "twoPane" (list at least 840 wide) or "grid".
struct ProfileArrangement {
  QString form;
  std::vector<std::vector<QString>> groups;
};
ProfileArrangement profileArrangement(bool compact, double listWidth);

// The offline card's text parts, pure.
struct OfflineCardLook {
  std::optional<QString> message;  // "Paket holati noma'lum", "Hali yuklanmagan"
  bool loading = false;
  bool indeterminate = false;
  std::optional<QString> progressText;  // "<label> · <n>%"
  std::optional<QString> pendingText;   // "<n> yozuv kutmoqda"
};
OfflineCardLook offlineCardLook(bool loading, bool failed, const QList<OfflinePackageRow>& rows,
                                const std::optional<DownloadProgress>& progress, int pending);

class ProfileTab : public state::ConsumerWidget {
  Q_OBJECT
 public:
  ProfileTab(state::AsyncValue<MeProfile> profile, std::function<void()> onOpenNotifications,
             QWidget* parent = nullptr);
  ~ProfileTab() override;

  void setProfile(const state::AsyncValue<MeProfile>& profile);
  // "skeleton", "error" or the arrangement's form.
  QString shownForm() const { return shown_; }
  QWidget* content() const { return content_; }

 protected:
  void build() override;
  void resizeEvent(QResizeEvent*) override;

 private:
  void relayout(bool force);
  QWidget* item(const QString& name);

  state::AsyncValue<MeProfile> profile_;
  std::function<void()> onOpen_;
  QVBoxLayout* lay_;
  QWidget* content_ = nullptr;
  QString shown_;
};
