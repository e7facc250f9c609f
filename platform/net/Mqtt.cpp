#include "platform/net/Mqtt.hpp"

#include <mosquitto.h>

#include <atomic>
#include <charconv>
#include <deque>
#include <mutex>

#include "platform/core/Log.hpp"

namespace kavrel {

namespace {

constexpr std::size_t kMaxQueued = 1000;
constexpr std::size_t kMaxPayload = 64 * 1024;

std::once_flag g_init;

}  // namespace

struct MqttSubscription::Impl {
    mosquitto* client = nullptr;
    std::string topic;
    std::mutex mutex;
    std::deque<std::string> queue;
    std::atomic<bool> isConnected{false};
    std::atomic<int> connectCount{0};

    ~Impl() {
        if (!client) return;
        mosquitto_disconnect(client);
        mosquitto_loop_stop(client, true);
        mosquitto_destroy(client);
    }
};

MqttSubscription::MqttSubscription(std::unique_ptr<Impl> impl) : impl_(std::move(impl)) {}
MqttSubscription::~MqttSubscription() = default;

std::unique_ptr<MqttSubscription> MqttSubscription::Start(const Options& options, std::string& why) {
    std::call_once(g_init, [] { mosquitto_lib_init(); });
    bool tls = false;
    std::string rest;
    if (options.address.rfind("mqtts://", 0) == 0) {
        tls = true;
        rest = options.address.substr(8);
    } else if (options.address.rfind("mqtt://", 0) == 0) {
        rest = options.address.substr(7);
    } else {
        why = "the broker address must start with mqtt:// or mqtts://";
        return nullptr;
    }
    while (!rest.empty() && rest.back() == '/') rest.pop_back();
    std::string host = rest;
    int port = tls ? 8883 : 1883;
    if (auto colon = rest.rfind(':'); colon != std::string::npos) {
        host = rest.substr(0, colon);
        std::string p = rest.substr(colon + 1);
        auto [ptr, ec] = std::from_chars(p.data(), p.data() + p.size(), port);
        if (ec != std::errc() || ptr != p.data() + p.size() || port <= 0 || port > 65535) {
            why = "bad port in the broker address";
            return nullptr;
        }
    }
    if (host.empty()) {
        why = "no host in the broker address";
        return nullptr;
    }

    auto impl = std::make_unique<Impl>();
    impl->topic = options.topic;
    impl->client =
        mosquitto_new(options.clientId.empty() ? nullptr : options.clientId.c_str(), true, impl.get());
    if (!impl->client) {
        why = "cannot make an MQTT client";
        return nullptr;
    }
    if (tls) {
        const char* ca = options.caFile.empty() ? nullptr : options.caFile.c_str();
        int rc =
            mosquitto_tls_set(impl->client, ca, ca ? nullptr : "/etc/ssl/certs", nullptr, nullptr, nullptr);
        if (rc == MOSQ_ERR_SUCCESS) rc = mosquitto_tls_insecure_set(impl->client, false);
        if (rc != MOSQ_ERR_SUCCESS) {
            why = std::string("cannot set up TLS: ") + mosquitto_strerror(rc);
            return nullptr;
        }
    }
    mosquitto_reconnect_delay_set(impl->client, 1, 30, true);
    mosquitto_connect_callback_set(impl->client, [](mosquitto* m, void* user, int rc) {
        auto* self = static_cast<Impl*>(user);
        if (rc != 0) return;
        self->isConnected = true;
        self->connectCount++;
        // A clean session forgets the subscription, so every connection makes it again.
        mosquitto_subscribe(m, nullptr, self->topic.c_str(), 1);
    });
    mosquitto_disconnect_callback_set(
        impl->client, [](mosquitto*, void* user, int) { static_cast<Impl*>(user)->isConnected = false; });
    mosquitto_message_callback_set(impl->client, [](mosquitto*, void* user, const mosquitto_message* msg) {
        auto* self = static_cast<Impl*>(user);
        if (!msg->payload || msg->payloadlen <= 0 || static_cast<std::size_t>(msg->payloadlen) > kMaxPayload)
            return;
        std::lock_guard lock(self->mutex);
        self->queue.emplace_back(static_cast<const char*>(msg->payload),
                                 static_cast<std::size_t>(msg->payloadlen));
        while (self->queue.size() > kMaxQueued) self->queue.pop_front();
    });
    // Asynchronous: a broker that is down now is tried again by the loop with back-off.
    int rc = mosquitto_connect_async(impl->client, host.c_str(), port, 30);
    if (rc != MOSQ_ERR_SUCCESS && rc != MOSQ_ERR_ERRNO)
        Log::Warning(std::string("Push: cannot reach the broker yet: ") + mosquitto_strerror(rc));
    rc = mosquitto_loop_start(impl->client);
    if (rc != MOSQ_ERR_SUCCESS) {
        why = std::string("cannot start the MQTT client: ") + mosquitto_strerror(rc);
        return nullptr;
    }
    return std::unique_ptr<MqttSubscription>(new MqttSubscription(std::move(impl)));
}

std::vector<std::string> MqttSubscription::Take() {
    std::lock_guard lock(impl_->mutex);
    std::vector<std::string> out(impl_->queue.begin(), impl_->queue.end());
    impl_->queue.clear();
    return out;
}

bool MqttSubscription::connected() const {
    return impl_->isConnected;
}

int MqttSubscription::connects() const {
    return impl_->connectCount;
}

}  // namespace kavrel
