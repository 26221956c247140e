// A module for the view controller tests: shows a label, then reports its
// arguments to the host on "test/args".
#include "engine/app_host.h"
#include "engine/method_channel.h"

#include <QLabel>

extern "C" Q_DECL_EXPORT void engine_app_main(engine::AppHost* host) {
    auto root = std::make_unique<QLabel>("salom");
    root->setObjectName("testRoot");
    host->runApp(std::move(root));
    engine::EncodableList args;
    for (const auto& a : host->arguments()) args.emplace_back(a);
    engine::MethodChannel channel(host->messenger(), "test/args");
    channel.invokeMethod("arguments", engine::EncodableValue(args));
}
