/*
 * Builds the offline service from its client, connectivity notifier and store, and offers two
 * student reads that ask the server first and fall back on a cached answer. A good answer is
 * stored through the service before it is returned, so a later failure finds it. The profile falls
 * back only when no server answer came; the package list falls back on any ApiException.
 */
#include "core/offline_service_provider.h"

#include "core/api_client_provider.h"
#include "core/connectivity_service.h"
#include "core/me_provider.h"
#include "core/offline_store_provider.h"

const state::Provider<std::shared_ptr<OfflineService>> offlineServiceProvider{[](state::Ref& ref) {
    auto api = ref.watch(apiClientProvider);
    // Read, not watched: the service needs the notifier object, and a change between online and
    // offline must not rebuild the service and lose its progress and outbox flags.
    ConnectivityService& connectivity = ref.read(connectivityProvider.notifier());
    auto store = ref.watch(offlineStoreProvider);
    auto service = std::make_shared<OfflineService>(std::move(api), &connectivity, std::move(store));
    service->attach();
    return service;
}};

const state::FutureProvider<MeProfile> studentMeProvider{
    [](state::Ref& ref) -> QCoro::Task<MeProfile> {
        // Asked again for each sign-in, as meProvider is (a token refresh changes nothing here).
        ref.read(sessionTokenProvider.notifier()).catchUp();
        ref.watch(sessionTokenProvider);
        auto api = ref.watch(apiClientProvider);
        auto service = ref.watch(offlineServiceProvider);
        std::optional<ApiException> unreachable;
        try {
            auto call = guardNetwork(api->get(QStringLiteral("/auth/me")));
            const QJsonObject me = co_await std::move(call);
            auto caching = service->cacheResponse(QStringLiteral("me"), me);
            co_await std::move(caching);
            co_return MeProfile::fromJson(me);
        } catch (const ApiException& e) {
            // Status 0 means that no server answer came. A real refusal, such as 401, goes on to
            // the caller, so an old profile is never shown in its place.
            if (e.statusCode() != 0) throw;
            // C++ forbids co_await inside a handler, so the exception is kept and the cache is
            // read after the handler ends.
            unreachable = e;
        }
        auto reading = service->cachedResponse(QStringLiteral("me"));
        const auto cached = co_await std::move(reading);
        if (cached) co_return MeProfile::fromJson(*cached);
        // Always set here: the only way past the try block is the handler that fills it.
        throw *unreachable;
    },
    state::Lifetime::AutoDispose};

const state::FutureProvider<QList<OfflinePackageRow>> offlinePackagesProvider{
    [](state::Ref& ref) -> QCoro::Task<QList<OfflinePackageRow>> {
        auto service = ref.watch(offlineServiceProvider);
        // Watching the state reruns the provider when the connection changes, so coming back
        // online asks the server again.
        const NetState net = ref.watch(connectivityProvider);
        if (net == NetState::online && service->connectivity() && service->connectivity()->isOnline()) {
            auto api = ref.watch(apiClientProvider);
            try {
                auto call = guardNetwork(api->get(QStringLiteral("/offline/packages")));
                const QJsonObject answer = co_await std::move(call);
                auto caching = service->cacheResponse(QStringLiteral("packages"), answer);
                co_await std::move(caching);
                co_return OfflineService::parsePackages(answer);
            } catch (const ApiException&) {
                // Falls back to the cached list below.
            }
        }
        auto reading = service->cachedResponse(QStringLiteral("packages"));
        const auto cached = co_await std::move(reading);
        // Without a cached copy the result is an empty list, not an error, unlike the profile
        // above.
        co_return cached ? OfflineService::parsePackages(*cached) : QList<OfflinePackageRow>{};
    },
    state::Lifetime::AutoDispose};
