#pragma once

class QWidget;

// Gives the keyboard to a view that has just come on screen: to the view itself when it takes the
// focus (or hands it to a proxy), else to its first control in Tab order.
void focusView(QWidget* view);
