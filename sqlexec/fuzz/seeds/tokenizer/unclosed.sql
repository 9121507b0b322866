CREATE TABLE "" ('unclosed;
