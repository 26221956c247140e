/*
 * Turns the people and branch operations into API requests and the JSON answers into typed rows.
 * Each call goes through guardNetwork and keeps nothing afterwards, so callers must refresh their
 * own lists after a change. The bodies differ in how they treat blanks: creating leaves blank
 * optional fields out, assigning tells "unchanged" from "cleared", and updating a branch sends all
 * its fields.
 */
#include "core/org_repository.h"

namespace {

// Three cases: a patch not given adds no key, one given without a value adds null, and one given
// with a value adds its text. For teacherId that means leave alone, clear, or set to this id, so
// null must not be dropped as if it were absent.
void putPatch(JsonBody& body, const char* key, const Patch<QString>& p) {
    if (!p.isGiven()) return;
    body.insert(QLatin1String(key), p.value() ? JsonText(*p.value()) : JsonText(nullptr));
}

}  // namespace

QCoro::Task<Paged<StaffUser>> OrgRepository::staff() const {
    // Inactive accounts are asked for too, so that one switched off still appears and can be
    // switched on again. A single page of up to 100 is requested.
    const QueryParams q{{QStringLiteral("includeInactive"), QStringLiteral("true")},
                        {QStringLiteral("pageSize"), QStringLiteral("100")}};
    const QJsonObject o = co_await guardNetwork(client_->get(QStringLiteral("/users"), std::move(q)));
    co_return Paged<StaffUser>::fromJson(o);
}

QCoro::Task<CreatedAccount<StaffUser>> OrgRepository::createStaff(NewStaff s) const {
    JsonBody body{{"fullName", s.fullName}, {"phone", s.phone}, {"role", s.role}};
    // A blank password is left out, so the server sees no password field instead of an empty one.
    if (!s.password.isEmpty()) body.insert("password", s.password);
    const QJsonObject o = co_await guardNetwork(client_->post(QStringLiteral("/users"), std::move(body)));
    co_return CreatedAccount<StaffUser>::fromJson(o);
}

QCoro::Task<StaffUser> OrgRepository::setStaffActive(QString id, bool isActive) const {
    const JsonBody body{{"isActive", isActive}};
    // The id passes through ApiClient::segment before it joins the path, as in each call here that
    // puts an id there.
    const QJsonObject o = co_await guardNetwork(client_->patch(QStringLiteral("/users/") + ApiClient::segment(id), std::move(body)));
    co_return StaffUser::fromJson(o);
}

QCoro::Task<std::optional<QString>> OrgRepository::resetPassword(QString id) const {
    const QJsonObject o = co_await guardNetwork(client_->post(
        QStringLiteral("/users/") + ApiClient::segment(id) + QStringLiteral("/reset-password"), JsonBody{}));
    // Empty when the answer carries no temporary password; the caller has to handle a reset that
    // shows none.
    co_return json::maybeString(o, "temporaryPassword");
}

QCoro::Task<Paged<StudentRow>> OrgRepository::students(QString sort) const {
    // No page number is sent: one call asks for a single page of up to 50 students in the given
    // order.
    const QueryParams q{{QStringLiteral("sort"), sort}, {QStringLiteral("pageSize"), QStringLiteral("50")}};
    const QJsonObject o = co_await guardNetwork(client_->get(QStringLiteral("/students"), std::move(q)));
    co_return Paged<StudentRow>::fromJson(o);
}

QCoro::Task<CreatedAccount<StudentRow>> OrgRepository::enroll(Enrolment e) const {
    JsonBody body{{"fullName", e.fullName}, {"phone", e.phone}, {"grade", e.grade}, {"enrolledAt", e.enrolledAt}};
    // An unset id adds no key at all; enrolment never sends null, unlike assignBody.
    if (e.teacherId) body.insert("teacherId", *e.teacherId);
    if (e.mentorId) body.insert("mentorId", *e.mentorId);
    if (e.teamLeadId) body.insert("teamLeadId", *e.teamLeadId);
    // Sent only when true. assignBody sends the flag either way, because there false has to take
    // the role away.
    if (e.isTeamLead) body.insert("isTeamLead", true);
    if (!e.password.isEmpty()) body.insert("password", e.password);
    const QJsonObject o = co_await guardNetwork(client_->post(QStringLiteral("/students"), std::move(body)));
    co_return CreatedAccount<StudentRow>::fromJson(o);
}

QCoro::Task<AssignableOptions> OrgRepository::assignable() const {
    const QJsonObject o = co_await guardNetwork(client_->get(QStringLiteral("/students/assignable")));
    co_return AssignableOptions::fromJson(o);
}

JsonBody OrgRepository::assignBody(const Assignment& a) {
    JsonBody body;
    putPatch(body, "teacherId", a.teacherId);
    putPatch(body, "mentorId", a.mentorId);
    putPatch(body, "teamLeadId", a.teamLeadId);
    // Not a patch: the flag goes out on every assignment, so a caller changing only the mentor
    // must still fill in the student's present value.
    body.insert("isTeamLead", a.isTeamLead);
    return body;
}

QCoro::Task<StudentRow> OrgRepository::assign(QString studentId, Assignment a) const {
    const QJsonObject o = co_await guardNetwork(client_->patch(
        QStringLiteral("/students/") + ApiClient::segment(studentId) + QStringLiteral("/assign"), assignBody(a)));
    co_return StudentRow::fromJson(o);
}

QCoro::Task<QList<BranchRow>> OrgRepository::branches() const {
    // This answer is a bare JSON array, hence getList in place of get.
    const QJsonArray a = co_await guardNetwork(client_->getList(QStringLiteral("/branches")));
    co_return BranchRow::listFromJson(a);
}

QCoro::Task<BranchRow> OrgRepository::createBranch(NewBranch b) const {
    JsonBody body{{"name", b.name}, {"district", b.district}};
    // Region and fee are optional and left out when blank; name and district are sent even if
    // empty.
    if (!b.region.isEmpty()) body.insert("region", b.region);
    if (!b.monthlyFee.isEmpty()) body.insert("monthlyFee", b.monthlyFee);
    const QJsonObject o = co_await guardNetwork(client_->post(QStringLiteral("/branches"), std::move(body)));
    co_return BranchRow::fromJson(o);
}

QCoro::Task<BranchRow> OrgRepository::updateBranch(QString id, BranchChange c) const {
    // All five fields go out, blank ones included, so the caller must start from the branch's
    // current values: a field left at its default would be sent as the new value.
    const JsonBody body{{"name", c.name},
                        {"district", c.district},
                        {"region", c.region},
                        {"monthlyFee", c.monthlyFee},
                        {"isActive", c.isActive}};
    const QJsonObject o =
        co_await guardNetwork(client_->patch(QStringLiteral("/branches/") + ApiClient::segment(id), std::move(body)));
    co_return BranchRow::fromJson(o);
}
