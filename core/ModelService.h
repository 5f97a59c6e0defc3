#pragma once

// The base of the app's model services (MenstruationService); it serves no model of its own.

#include <memory>

namespace ns {
class Object;
}

class ModelService {
public:
    virtual ~ModelService() = default;

    /// The service's model object: none for the base.
    virtual std::shared_ptr<ns::Object> get() const { return nullptr; }
};
