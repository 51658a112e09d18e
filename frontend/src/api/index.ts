export * from './types';
export * from './bridge';
export * from './commands';
export * from './plugins';
