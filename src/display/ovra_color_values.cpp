/*
 * Writes gamma, warmth and contrast as JSON numbers and reads them back, rejecting the whole
 * object if any one is absent or not a number.
 */
#include "display/model_picture.h"

#include <QJsonValue>

#include <stdexcept>
#include <string>

namespace vantile {

QJsonObject OvraColorValues::encode() const
{
    return QJsonObject{{"gamma", gamma}, {"warmth", warmth}, {"contrast", contrast}};
}

OvraColorValues OvraColorValues::decode(const QJsonObject& object)
{
    auto number = [&](const char* key) {
        const QJsonValue v = object.value(QLatin1String(key));
        // A missing key yields an undefined value, which also fails isDouble, so absent and
        // wrongly typed keys share one message.
        if (!v.isDouble())
            throw std::invalid_argument(std::string("missing or malformed \"") + key + "\"");
        return v.toDouble();
    };
    OvraColorValues values;
    values.gamma = number("gamma");
    values.warmth = number("warmth");
    values.contrast = number("contrast");
    return values;
}

} // namespace vantile
