#pragma once

#include <QtCore/QString>

#include <vector>

namespace vintrell::core {

struct JsonMember;

/// One value of a JSON document as it was written: member order and repeated names are kept,
/// and a number keeps its own text, so a decimal such as 1.50 loses neither digits nor scale.
/// A value read from text knows where its token starts.
class JsonValue
{
public:
    enum class Kind { Null, Boolean, Number, String, Array, Object };

    /// A JSON null.
    JsonValue();
    // Out of line: the members' type is complete only after this class.
    JsonValue(const JsonValue &other);
    JsonValue(JsonValue &&other) noexcept;
    JsonValue &operator=(const JsonValue &other);
    JsonValue &operator=(JsonValue &&other) noexcept;
    ~JsonValue();

    static JsonValue Boolean(bool value);
    /// A number from its JSON text ("12", "-0.5", "1e3"); the caller keeps to the JSON grammar.
    static JsonValue Number(QString text);
    static JsonValue String(QString text);
    static JsonValue Array(std::vector<JsonValue> elements = {});
    /// An empty object; members are appended.
    static JsonValue Object();
    static JsonValue Object(std::vector<JsonMember> members);

    Kind kind() const noexcept { return m_kind; }
    bool isNull() const noexcept { return m_kind == Kind::Null; }
    bool boolean() const noexcept { return m_boolean; }
    /// A string's content, or a number's own text.
    const QString &text() const noexcept { return m_text; }
    const std::vector<JsonValue> &elements() const noexcept { return m_elements; }
    const std::vector<JsonMember> &members() const noexcept { return m_members; }

    /// Appends to an array or an object.
    void append(JsonValue element);
    void append(QString name, JsonValue value);

    /// Line and column of the value's first byte in the text it was read from, both from 1,
    /// the column counted in UTF-8 bytes; 0 for a value made in code.
    int line() const noexcept { return m_line; }
    int column() const noexcept { return m_column; }
    void setPosition(int line, int column) noexcept
    {
        m_line = line;
        m_column = column;
    }

private:
    Kind m_kind = Kind::Null;
    bool m_boolean = false;
    QString m_text;
    std::vector<JsonValue> m_elements;
    std::vector<JsonMember> m_members;
    int m_line = 0;
    int m_column = 0;
};

/// A named member of an object, the name as written (escapes decoded).
struct JsonMember
{
    QString name;
    JsonValue value;
};

} // namespace vintrell::core
