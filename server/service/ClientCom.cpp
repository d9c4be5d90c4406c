/*
 * Keeps the registry of live connections: a map from the raw connection pointer to a shared
 * pointer that keeps the connection alive. Every method takes the one mutex, so connections can be
 * added, removed, snapshotted or all taken out from any thread.
 */
#include "server/service/ClientCom.h"

namespace vm {

void CClientManager::Add(const ClientPtr& client) {
    std::lock_guard lock(lock_);
    // If the pointer is already present, emplace keeps the existing entry.
    clients_.emplace(client.get(), client);
}

bool CClientManager::Remove(const CClientCom* client) {
    // Declared before the lock, so it is destroyed after the mutex is released: the last reference
    // to the connection is dropped outside the lock.
    ClientPtr removed;  // released after the lock
    std::lock_guard lock(lock_);
    auto it = clients_.find(client);
    if (it == clients_.end()) return false;
    removed = std::move(it->second);
    clients_.erase(it);
    return true;
}

std::vector<ClientPtr> CClientManager::RemoveAll() {
    std::vector<ClientPtr> all;
    std::lock_guard lock(lock_);
    all.reserve(clients_.size());
    // Moving leaves empty pointers in the map, and clear then drops them.
    for (auto& [key, client] : clients_) all.push_back(std::move(client));
    clients_.clear();
    return all;
}

std::vector<ClientPtr> CClientManager::Snapshot() const {
    std::vector<ClientPtr> all;
    std::lock_guard lock(lock_);
    all.reserve(clients_.size());
    // Copies the shared pointers, so the registry keeps its own references.
    for (const auto& [key, client] : clients_) all.push_back(client);
    return all;
}

std::size_t CClientManager::Count() const {
    std::lock_guard lock(lock_);
    return clients_.size();
}

}  // namespace vm
