/*
 * Checks that a setter built from a property descriptor writes a std::any value into whichever
 * target it is called with, and that a value of the wrong type, a null property and a property
 * without a setter each end in ArgumentError.
 */
#include "fakedata/rules/extensionsforpropertyinfo.h"

#include <gtest/gtest.h>

using namespace vintrell::fakedata;
using vintrell::core::ArgumentError;

namespace {

struct Order
{
    int quantity = 0;
    QString customer;
};

TEST(ExtensionsForPropertyInfo, SetterWritesTheMemberOfTheTarget)
{
    const auto quantity = Property("Quantity", &Order::quantity);
    const auto customer = Property("Customer", &Order::customer);
    const auto setQuantity = ExtensionsForPropertyInfo::CreateSetter(&quantity);
    const auto setCustomer = ExtensionsForPropertyInfo::CreateSetter(&customer);
    Order order;
    setQuantity(order, std::any(7));
    setCustomer(order, std::any(QStringLiteral("Ada")));
    EXPECT_EQ(order.quantity, 7);
    EXPECT_EQ(order.customer, "Ada");
    EXPECT_EQ(quantity.PropertyType, std::type_index(typeid(int)));
    try {
        // The any holds a QString while the property is an int. The throw must come before the
        // write, which the last check confirms by still finding 7.
        setQuantity(order, std::any(QStringLiteral("seven")));
        FAIL();
    } catch (const ArgumentError &e) {
        EXPECT_EQ(e.message(), "The value for the property 'Quantity' is not of the property's type.");
    }
    EXPECT_EQ(order.quantity, 7);
}

TEST(ExtensionsForPropertyInfo, NullAndReadOnlyPropertiesFail)
{
    try {
        // Order is spelled out because a bare nullptr gives the compiler nothing to deduce it
        // from.
        ExtensionsForPropertyInfo::CreateSetter<Order>(nullptr);
        FAIL();
    } catch (const ArgumentError &e) {
        EXPECT_EQ(e.argument(), "property");
    }
    const auto total = ReadOnlyProperty<Order, double>("Total");
    try {
        ExtensionsForPropertyInfo::CreateSetter(&total);
        FAIL();
    } catch (const ArgumentError &e) {
        EXPECT_EQ(e.message(), "The specified property 'Total' does not have a setter method.");
    }
}

} // namespace
