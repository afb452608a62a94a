/// Empty
enum Never {}
