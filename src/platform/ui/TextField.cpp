/*
 * Keeps a line edit's accessible name in step with its placeholder.
 */
#include "platform/ui/TextField.h"

TextField::TextField(QWidget* parent)
    : QLineEdit(parent) {}

void TextField::setPlaceholder(const QString& placeholder) {
    // Compared before the placeholder changes: only the old text tells a followed name from a
    // given one.
    const bool namedByPlaceholder =
        accessibleName().isEmpty() || accessibleName() == placeholderText();
    setPlaceholderText(placeholder);
    if (namedByPlaceholder)
        setAccessibleName(placeholder);
}
